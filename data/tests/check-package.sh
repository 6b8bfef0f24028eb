#!/usr/bin/env bash
# The Debian package: made by CPack with its dependencies from dpkg-shlibdeps,
# holding exactly the installed files, installable by apt. Unpacked into a
# throw-away root, its tsumugi starts with the build out of sight and restores
# a file. In CI (CI=true, as root, on a machine that is thrown away) it is also
# installed into the system with apt, run there, and purged without a trace.
#   check-package.sh BUILD_DIR SOURCE_DIR LIBDIR INSTALLED_PROGRAM_TEST
set -euo pipefail
BUILD_DIR="$1" SOURCE_DIR="$2" LIBDIR="$3" PROGRAM_TEST="$4"
TESTS_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$TESTS_DIR/install-common.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/pkg/tsumugi_*.deb)
echo "made $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tsumugi ] && [ "$(field Version)" = 1.10 ] || { echo "FAIL: package name or version"; exit 1; }
depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n; do
  grep -qxF "$lib" <<<"$names" || { echo "FAIL: Depends lacks $lib: $depends"; exit 1; }
done
echo "ok: Depends: $depends"

compare_lists "the package's files" "$(expected_files "$LIBDIR")" \
  "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)"
echo "ok: the package holds the $(expected_files "$LIBDIR" | wc -l) listed files"

# apt would install it here: every dependency resolves (nothing is changed).
apt-get install --simulate -o Debug::NoLocking=true "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; echo "FAIL: apt cannot install the package"; exit 1; }
grep -q '^Inst tsumugi ' "$work/apt.log" || { cat "$work/apt.log"; echo "FAIL: apt would not install tsumugi"; exit 1; }
echo "ok: apt resolves the package's dependencies"

root="$work/root"
dpkg-deb -x "$deb" "$root"
check_tree "$root" "$LIBDIR"
# What the triggers of shared-mime-info and desktop-file-utils do on install.
XDG_DATA_DIRS="$root/usr/share:/usr/share" update-mime-database "$root/usr/share/mime"
update-desktop-database "$root/usr/share/applications"

# The program test runs from a copy, so that the build and source trees can
# be covered while it runs.
cp "$PROGRAM_TEST" "$work/installed_program_test"
run_program_test() { TSUMUGI_INSTALLED_ROOT="$1" "$work/installed_program_test" --gtest_brief=1; }
hide="mount -t tmpfs tmpfs '$SOURCE_DIR' && mount -t tmpfs tmpfs '$BUILD_DIR' 2>/dev/null || true"
if [ "$(id -u)" = 0 ]; then unshare_cmd=(unshare --mount); else unshare_cmd=(unshare --mount --map-root-user); fi
if "${unshare_cmd[@]}" sh -c "mount -t tmpfs tmpfs '$SOURCE_DIR'" 2>/dev/null; then
  "${unshare_cmd[@]}" env TSUMUGI_INSTALLED_ROOT="$root" sh -c "$hide; exec '$work/installed_program_test' --gtest_brief=1"
  echo "ok: tsumugi from the unpacked package restored a file, with the build and source trees hidden"
else
  echo "note: cannot cover the build tree here (no mount namespace); the test checks instead that the"
  echo "      library the program maps is the unpacked one"
  run_program_test "$root"
  echo "ok: tsumugi from the unpacked package restored a file"
fi

# apt install, a run of the installed program, and apt purge, in a throw-away
# copy of this system: an overlay of / in a mount namespace of our own, so the
# real system is never touched. Where no overlay can be made, only CI (CI=true,
# as root, on a machine that is thrown away afterwards) installs for real.
system_copy() {
  local dir="$work/system"
  mkdir -p "$dir"
  unshare --mount --fork sh -ec '
    dir="$1"; shift
    mount --make-rprivate /
    mount -t tmpfs tmpfs "$dir"
    mkdir "$dir/up" "$dir/work" "$dir/root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$dir/up,workdir=$dir/work" "$dir/root"
    for d in proc sys dev tmp; do mount --rbind "/$d" "$dir/root/$d"; done
    exec chroot "$dir/root" "$@"
  ' sh "$dir" "$@"
}
if [ "$(id -u)" = 0 ] && system_copy true 2>/dev/null; then
  echo "in a throw-away overlay of this system:"
  system_copy "$TESTS_DIR/system-install.sh" "$deb" "$work/installed_program_test"
elif [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ]; then
  if dpkg-query -W -f='${Status}' tsumugi 2>/dev/null | grep -q 'ok installed'; then
    echo "FAIL: a tsumugi package is already installed on this CI machine"; exit 1
  fi
  "$TESTS_DIR/system-install.sh" "$deb" "$work/installed_program_test"
else
  echo "skipped: installing with apt needs root and an overlay of the system, so that the real system"
  echo "         is left alone; only CI (CI=true, as root) installs into the system itself"
fi

#!/usr/bin/env bash
# The Debian packages: made by CPack from the build, four of them (libish32-0,
# libish32-dev, ish32, tsumugi) with their dependencies from dpkg-shlibdeps
# and between them, each holding exactly its listed files, passed by lintian,
# installable by apt. Unpacked into a throw-away root, their tsumugi starts
# with the build out of sight and restores a file. Then apt installs them in a
# throw-away copy of this system, the programs run there, and remove and purge
# leave nothing (see system-install.sh).
#   check-package.sh BUILD_DIR SOURCE_DIR LIBDIR INSTALLED_PROGRAM_TEST
set -euo pipefail
BUILD_DIR="$1" SOURCE_DIR="$2" LIBDIR="$3" PROGRAM_TEST="$4"
TESTS_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$TESTS_DIR/install-common.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pkg="$work/pkg"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
rm -rf "$pkg/_CPack_Packages"
arch=$(dpkg --print-architecture)
DEB_VERSION=$(dpkg-parsechangelog -l "$SOURCE_DIR/data/debian/changelog" -S Version)
export DEB_VERSION
expected_debs=$(for p in $PACKAGES; do echo "${p}_${DEB_VERSION}_$arch.deb"; done | sort)
[ "$(cd "$pkg" && ls | sort)" = "$expected_debs" ] ||
  { echo "FAIL: cpack made"; ls "$pkg"; echo "not"; echo "$expected_debs"; exit 1; }
deb() { echo "$pkg/${1}_${DEB_VERSION}_$arch.deb"; }
echo "made $(cd "$pkg" && echo *.deb)"

# The fields, and the dependencies: the libraries each file links (from
# dpkg-shlibdeps), the exact library version for the packages built with it,
# and what the program loads at run time.
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
depends_on() {  # depends_on PACKAGE DEPENDENCY...: each is in its Depends, as written
  local d names
  names=$(field "$1" Depends | tr ',' '\n' | sed -e 's/^ *//' -e 's/ *$//')
  for d in "${@:2}"; do
    grep -qxF -- "$d" <<<"$names" || grep -qx -- "$d (.*)" <<<"$names" ||
      { echo "FAIL: $1 does not depend on $d: $(field "$1" Depends)"; return 1; }
  done
}
exact="libish32-0 (= $DEB_VERSION)"
depends_on libish32-0 libc6 libstdc++6 libgcc-s1 zlib1g
depends_on libish32-dev "$exact"
depends_on ish32 "$exact" libc6 libstdc++6
depends_on tsumugi "$exact" libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n
for p in $PACKAGES; do
  [ "$(field "$p" Package)" = "$p" ] && [ "$(field "$p" Version)" = "$DEB_VERSION" ] &&
    [ "$(field "$p" Source)" = tsumugi ] || { echo "FAIL: $p's name, version or source"; exit 1; }
  field "$p" Maintainer | grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+\.[a-z]+>$' || { echo "FAIL: $p's Maintainer"; exit 1; }
  field "$p" Homepage | grep -qE '^https://' || { echo "FAIL: $p has no Homepage"; exit 1; }
  echo "ok: $p $(field "$p" Version), Depends: $(field "$p" Depends)"
done

# Control files: the library's shlibs and ldconfig trigger, and no
# maintainer script or conffile anywhere (nothing that stays after removal).
for p in $PACKAGES; do
  controls=$(dpkg-deb --ctrl-tarfile "$(deb "$p")" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
  want="control md5sums "
  [ "$p" = libish32-0 ] && want="control md5sums shlibs triggers "
  [ "$controls" = "$want" ] || { echo "FAIL: $p's control files are: $controls(not $want)"; exit 1; }
done
control() { dpkg-deb --ctrl-tarfile "$(deb libish32-0)" | tar -xO "./$1"; }
[ "$(control triggers)" = "activate-noawait ldconfig" ] || { echo "FAIL: libish32-0's triggers: $(control triggers)"; exit 1; }
[ "$(control shlibs)" = "libish32 0 libish32-0 (>= $DEB_VERSION)" ] || { echo "FAIL: libish32-0's shlibs: $(control shlibs)"; exit 1; }
echo "ok: libish32-0 has shlibs and the ldconfig trigger; no package has a maintainer script or conffile"

for p in $PACKAGES; do
  compare_lists "$p's files" "$(expected_files "$LIBDIR" "$p")" \
    "$(dpkg-deb -c "$(deb "$p")" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)"
done
echo "ok: the packages hold the $(expected_files "$LIBDIR" | wc -l) listed files, each in its own"

# lintian: no error and no warning (an override says its reason beside it,
# data/debian/lintian-overrides); the info and pedantic tags are shown.
if command -v lintian >/dev/null; then
  status=0
  lintian --display-info --pedantic --show-overrides "$pkg"/*.deb >"$work/lintian.log" 2>&1 || status=$?
  cat "$work/lintian.log"
  [ "$status" -le 1 ] || { echo "FAIL: lintian could not check the packages (status $status)"; exit 1; }
  if grep -qE '^[EW]: ' "$work/lintian.log"; then echo "FAIL: lintian gives errors or warnings"; exit 1; fi
  echo "ok: lintian: no error, no warning"
elif [ "${CI:-}" = true ]; then
  echo "FAIL: lintian is not installed (scripts/setup.sh installs it)"; exit 1
else
  echo "skipped: lintian is not installed"
fi

# apt would install them here: every dependency resolves (nothing is changed).
apt-get install --simulate -o Debug::NoLocking=true "$pkg"/*.deb >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; echo "FAIL: apt cannot install the packages"; exit 1; }
for p in $PACKAGES; do
  grep -q "^Inst $p " "$work/apt.log" || { cat "$work/apt.log"; echo "FAIL: apt would not install $p"; exit 1; }
done
echo "ok: apt resolves the packages' dependencies"

root="$work/root"
for p in $PACKAGES; do dpkg-deb -x "$(deb "$p")" "$root"; done
check_tree "$root" "$LIBDIR"
# What the triggers of shared-mime-info and desktop-file-utils do on install.
XDG_DATA_DIRS="$root/usr/share:/usr/share" update-mime-database "$root/usr/share/mime"
update-desktop-database "$root/usr/share/applications"

# The program test runs from a copy, so that the build and source trees can
# be covered while it runs. The unpacked library folder stands in for the
# system's, where the installed library is found.
cp "$PROGRAM_TEST" "$work/installed_program_test"
export TSUMUGI_INSTALLED_LIBDIR="$LIBDIR"
run_program_test() { TSUMUGI_INSTALLED_ROOT="$1" "$work/installed_program_test" --gtest_brief=1; }
hide="mount -t tmpfs tmpfs '$SOURCE_DIR' && mount -t tmpfs tmpfs '$BUILD_DIR' 2>/dev/null || true"
if [ "$(id -u)" = 0 ]; then unshare_cmd=(unshare --mount); else unshare_cmd=(unshare --mount --map-root-user); fi
if "${unshare_cmd[@]}" sh -c "mount -t tmpfs tmpfs '$SOURCE_DIR'" 2>/dev/null; then
  "${unshare_cmd[@]}" env TSUMUGI_INSTALLED_ROOT="$root" sh -c "$hide; exec '$work/installed_program_test' --gtest_brief=1"
  echo "ok: tsumugi from the unpacked packages restored a file, with the build and source trees hidden"
else
  echo "note: cannot cover the build tree here (no mount namespace); the test checks instead that the"
  echo "      library the program maps is the unpacked one"
  run_program_test "$root"
  echo "ok: tsumugi from the unpacked packages restored a file"
fi

# apt install, runs of the installed programs, apt remove and purge, in a
# throw-away copy of this system: an overlay of / in a mount namespace of our
# own, so the real system is never touched. Where no overlay can be made,
# only CI (CI=true, as root, on a machine that is thrown away afterwards)
# installs for real.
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
installed_already() {
  local p
  for p in $PACKAGES; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then return 0; fi
  done
  return 1
}
if [ "$(id -u)" = 0 ] && system_copy true 2>/dev/null; then
  echo "in a throw-away overlay of this system:"
  system_copy "$TESTS_DIR/system-install.sh" "$pkg" "$work/installed_program_test" "$LIBDIR"
elif [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ] && ! installed_already; then
  "$TESTS_DIR/system-install.sh" "$pkg" "$work/installed_program_test" "$LIBDIR"
elif [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ]; then
  # A real install would end by purging the machine's own copy.
  echo "skipped: no overlay of the system can be made here, and a package of ours is installed"
  echo "         on this machine already: it is left as it is"
else
  echo "skipped: installing with apt needs root and an overlay of the system, so that the real system"
  echo "         is left alone; only CI (CI=true, as root) installs into the system itself"
fi

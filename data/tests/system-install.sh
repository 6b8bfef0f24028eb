#!/usr/bin/env bash
# Installs the four packages with apt into the system this runs in, checks
# the installed files (found by the system's own search), runs the installed
# programs, then removes and purges them and checks that nothing of them
# stays. Run by check-package.sh, as root, in a throw-away system.
#   system-install.sh PACKAGE_DIR INSTALLED_PROGRAM_TEST LIBDIR
set -euo pipefail
pkg="$1" program_test="$2" LIBDIR="$3"
TESTS_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$TESTS_DIR/install-common.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y -qq "$@" >"$log" 2>&1 || { cat "$log"; return 1; }; }
# Manual pages need no index here; rebuilding it would take most of the time.
echo 'man-db man-db/auto-update boolean false' | debconf-set-selections

apt_get install --no-install-recommends "$pkg"/*.deb || { echo "FAIL: apt install ./*.deb"; exit 1; }
for p in $PACKAGES; do
  [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p")" = "ii " ] || { echo "FAIL: $p is not installed"; exit 1; }
done
# The ldconfig trigger ran: the loader's cache knows the library.
cached=$(ldconfig -p | awk '$1 == "libish32.so.0" {print $NF}')
[ -n "$cached" ] && [ "$(realpath "$cached")" = "$(realpath "/usr/$LIBDIR/libish32.so.0")" ] ||
  { echo "FAIL: the loader's cache lacks libish32.so.0 after the install: '$cached'"; exit 1; }
check_elf / "$LIBDIR"
[ "$(xdg-mime query default application/x-ish)" = "$APP_ID.desktop" ] ||
  { echo "FAIL: installed, $APP_ID.desktop is not the default for application/x-ish"; exit 1; }
[ -f /usr/share/mime/application/x-ish.xml ] || { echo "FAIL: installed, the MIME database lacks application/x-ish"; exit 1; }
TSUMUGI_INSTALLED_ROOT=/ "$program_test" --gtest_brief=1
echo "ok: apt installed the four packages; /usr/bin/tsumugi restored a file; it is the default for application/x-ish"

files=$(for p in $PACKAGES; do dpkg-query -L "$p"; done)
# nothing_left WHEN: no file of the packages, nor their MIME type, menu entry,
# loader cache entry or package state, is left.
nothing_left() {
  local left="" p f state
  for p in $PACKAGES; do
    state=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    [ -z "$state" ] || [ "$state" = "un " ] || left+="the package $p in state '$state'"$'\n'
  done
  while IFS= read -r f; do
    if [ -f "$f" ] || [ -L "$f" ]; then left+="$f"$'\n'; fi
  done <<<"$files"
  [ ! -e /usr/share/mime/application/x-ish.xml ] || left+="/usr/share/mime/application/x-ish.xml"$'\n'
  if grep -qs "$APP_ID" /usr/share/applications/mimeinfo.cache; then left+="its line in mimeinfo.cache"$'\n'; fi
  if [[ "$(ldconfig -p)" == *libish32.so* ]]; then left+="libish32 in the loader's cache"$'\n'; fi
  [ -z "$left" ] || { echo "FAIL: left after $1:"; printf '%s' "$left"; return 1; }
}
# Removed, packages without conffiles or maintainer scripts are forgotten at
# once: no state "rc" is left for a purge.
apt_get remove $PACKAGES || { echo "FAIL: apt remove"; exit 1; }
nothing_left "apt remove"
echo "ok: apt remove took every file of the packages, their MIME type, menu entry and loader cache entry, and left no state"
apt_get install --no-install-recommends "$pkg"/*.deb || { echo "FAIL: apt install ./*.deb, once more"; exit 1; }
apt_get purge $PACKAGES || { echo "FAIL: apt purge"; exit 1; }
nothing_left "apt purge"
echo "ok: installed again, apt purge left nothing of them either"

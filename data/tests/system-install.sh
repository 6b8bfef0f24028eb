#!/usr/bin/env bash
# Installs the package with apt into the system this runs in, runs the
# installed program, purges the package and checks that nothing of it stays.
# Run by check-package.sh, as root, in a throw-away system.
#   system-install.sh DEB INSTALLED_PROGRAM_TEST
set -euo pipefail
deb="$1" program_test="$2"
APP_ID=io.github.tsumugi_ish.Tsumugi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y -qq "$@" >"$log" 2>&1 || { cat "$log"; return 1; }; }
# Manual pages need no index here; rebuilding it would take most of the time.
echo 'man-db man-db/auto-update boolean false' | debconf-set-selections

apt_get install --no-install-recommends "$deb" || { echo "FAIL: apt install"; exit 1; }
[ "$(xdg-mime query default application/x-ish)" = "$APP_ID.desktop" ] ||
  { echo "FAIL: installed, $APP_ID.desktop is not the default for application/x-ish"; exit 1; }
[ -f /usr/share/mime/application/x-ish.xml ] || { echo "FAIL: installed, the MIME database lacks application/x-ish"; exit 1; }
TSUMUGI_INSTALLED_ROOT=/ "$program_test" --gtest_brief=1
echo "ok: apt installed the package; /usr/bin/tsumugi restored a file; it is the default for application/x-ish"

files=$(dpkg-query -L tsumugi)
apt_get purge tsumugi || { echo "FAIL: apt purge"; exit 1; }
left=""
while IFS= read -r f; do
  if [ -f "$f" ] || [ -L "$f" ]; then left+="$f"$'\n'; fi
done <<<"$files"
[ ! -e /usr/share/mime/application/x-ish.xml ] || left+="/usr/share/mime/application/x-ish.xml"$'\n'
if grep -qs "$APP_ID" /usr/share/applications/mimeinfo.cache; then left+="its line in mimeinfo.cache"$'\n'; fi
[ -z "$left" ] || { echo "FAIL: left after apt purge:"; printf '%s' "$left"; exit 1; }
echo "ok: apt purge removed every file of the package, its MIME type and its menu entry"

#!/usr/bin/env bash
# Installs what Tsumugi needs on Debian 12 (only what is missing) and builds it
# in Release into build/. Sourced by run.sh and test.sh.
set -euo pipefail

TSUMUGI_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TSUMUGI_BUILD="${TSUMUGI_BUILD:-$TSUMUGI_ROOT/build}"

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  fonts-ipafont-gothic fonts-liberation2
  qt6-translations-l10n
  xvfb xauth xdotool x11-utils dbus-daemon
  desktop-file-utils appstream libxml2-utils shared-mime-info xdg-utils libfile-mimeinfo-perl man-db file
  python3 locales libc-l10n
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

cmake -S "$TSUMUGI_ROOT" -B "$TSUMUGI_BUILD" -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$TSUMUGI_BUILD" -j"$(nproc)" >&2

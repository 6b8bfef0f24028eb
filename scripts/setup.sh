#!/usr/bin/env bash
# Installs what Tsumugi needs on Debian 12 (only what is missing) and builds it
# in Release into build/. Sourced by run.sh and test.sh; with
# TSUMUGI_SETUP=run only the program is built, and only the packages it
# needs to build and to run are installed (no test tools, no test build).
set -euo pipefail

TSUMUGI_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TSUMUGI_BUILD="${TSUMUGI_BUILD:-$TSUMUGI_ROOT/build}"
TSUMUGI_SETUP="${TSUMUGI_SETUP:-test}"

# To build the program and to run it.
packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev zlib1g-dev libgmime-3.0-dev libfontconfig-dev
  qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic
)
# To build and run the tests, and to check what is installed and packaged.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2
  xvfb xauth xdotool x11-utils openbox dbus-daemon libxcb1-dev libxcb-damage0-dev
  at-spi2-core python3-gi gir1.2-atspi-2.0
  desktop-file-utils appstream libxml2-utils shared-mime-info xdg-utils libfile-mimeinfo-perl libglib2.0-bin man-db
  file lintian nkf
  python3 locales libc-l10n
  clang libclang-rt-14-dev llvm
)
if [ "$TSUMUGI_SETUP" = test ]; then packages+=("${test_packages[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if [ "$TSUMUGI_SETUP" = run ]; then
  cmake -S "$TSUMUGI_ROOT" -B "$TSUMUGI_BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
  cmake --build "$TSUMUGI_BUILD" -j"$(nproc)" --target tsumugi ish32_shared >&2
else
  cmake -S "$TSUMUGI_ROOT" -B "$TSUMUGI_BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >&2
  cmake --build "$TSUMUGI_BUILD" -j"$(nproc)" >&2
fi

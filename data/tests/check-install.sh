#!/usr/bin/env bash
# `cmake --install` into a DESTDIR: exactly the listed files land, every data
# file validates, the ISH library builds a program through pkg-config, and
# the installed file type and menu entry answer xdg-mime's questions.
#   check-install.sh BUILD_DIR SOURCE_DIR LIBDIR
set -euo pipefail
BUILD_DIR="$1" SOURCE_DIR="$2" LIBDIR="$3"
TESTS_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$TESTS_DIR/install-common.sh"

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$BUILD_DIR" --prefix /usr >/dev/null

compare_lists "the installed tree" "$(expected_files "$LIBDIR")" \
  "$(cd "$dest/usr" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)"
echo "ok: $(expected_files "$LIBDIR" | wc -l) files installed, as listed"
check_tree "$dest" "$LIBDIR"

# A program built against the installed header and library, through pkg-config.
pc() { PKG_CONFIG_PATH="$dest/usr/$LIBDIR/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$dest" pkg-config "$@" ish32; }
[ "$(pc --modversion)" = 0.37.0 ] || { echo "FAIL: pkg-config version '$(pc --modversion)'"; exit 1; }
cat >"$dest/use.c" <<'C'
#include <ish32.h>
#include <stdio.h>
int main(void) { printf("%d\n", IshGetVersion()); return IshGetVersion() == ISH32_VERSION ? 0 : 1; }
C
# shellcheck disable=SC2046
cc -o "$dest/use" "$dest/use.c" $(pc --cflags --libs)
[ "$(LD_LIBRARY_PATH="$dest/usr/$LIBDIR" "$dest/use")" = 37 ] || { echo "FAIL: a program linked through ish32.pc"; exit 1; }
echo "ok: a C program builds with pkg-config ish32 and calls the installed library"

check_file_type "$dest"

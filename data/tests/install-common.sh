# Shared by the install and package checks: the expected file list and the
# checks of an installed tree under a prefix.
APP_ID=io.github.tsumugi_ish.Tsumugi

PACKAGES="libish32-0 libish32-dev ish32 tsumugi"

# expected_files LIBDIR [PACKAGE]: the list (of one package's files), sorted,
# with the library folder filled in.
expected_files() {
  sed -e '/^#/d' -e '/^$/d' -e "s|@LIBDIR@|$1|" "$TESTS_DIR/installed-files.txt" |
    awk -v p="${2:-}" 'p == "" || $1 == p {print $2}' | sort
}

# compare_lists WHAT EXPECTED ACTUAL: fails with the difference.
compare_lists() {
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1 differs from installed-files.txt (< expected, > found):"
    diff <(echo "$2") <(echo "$3") || true
    return 1
  fi
}

# check_tree ROOT LIBDIR: what lands is what is meant, and every data file
# passes its validator.
check_tree() {
  local root="$1" libdir="$2" usr="$1/usr"
  local lib="$usr/$libdir"

  [ "$(readlink "$lib/libish32.so")" = libish32.so.0 ] || { echo "FAIL: libish32.so is not a link to libish32.so.0"; return 1; }
  [ "$(readlink "$lib/libish32.so.0")" = libish32.so.0.37.0 ] || { echo "FAIL: libish32.so.0 is not a link to the library"; return 1; }
  readelf -d "$lib/libish32.so.0.37.0" | grep -q 'SONAME.*\[libish32.so.0\]' || { echo "FAIL: no SONAME libish32.so.0"; return 1; }
  check_elf "$root" "$libdir" || return 1

  desktop-file-validate "$usr/share/applications/$APP_ID.desktop" || { echo "FAIL: desktop-file-validate"; return 1; }
  appstreamcli validate --no-net "$usr/share/metainfo/$APP_ID.metainfo.xml" || { echo "FAIL: appstreamcli validate"; return 1; }
  xmllint --noout "$usr/share/mime/packages/$APP_ID.xml" || { echo "FAIL: xmllint on the MIME type"; return 1; }
  # Manual pages in English and Japanese; groff cannot break a line of Japanese
  # but at a space or a break point, so those pages mark their breaks.
  local page warnings
  for page in man1/tsumugi man1/ish32 ja/man1/tsumugi ja/man1/ish32; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$usr/share/man/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "FAIL: man page $page:"; echo "$warnings"; return 1; }
  done
  # ish32(1) keeps up with the tool: every long option of its help is described, in both languages.
  local option missing=""
  for option in $(LC_ALL=C LD_LIBRARY_PATH="$lib" "$usr/bin/ish32" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    for page in man1 ja/man1; do
      zcat "$usr/share/man/$page/ish32.1.gz" | grep -qF -- "${option//-/\\-}" || missing+=" $option ($page)"
    done
  done
  [ -z "$missing" ] || { echo "FAIL: ish32(1) does not describe:$missing"; return 1; }
  local size dims
  for size in 16 24 32 48 64 128 256; do
    dims=$(file -b "$usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png" | sed -nE 's/^PNG image data, ([0-9]+ x [0-9]+),.*/\1/p')
    [ "$dims" = "$size x $size" ] || { echo "FAIL: the ${size}px icon is '$dims'"; return 1; }
  done
  check_debian_docs "$root" || return 1
  # One licence everywhere: LICENSE (MIT), the metainfo's SPDX name, the manuals.
  [ "$(head -n 1 "$SOURCE_DIR/LICENSE")" = "MIT License" ] || { echo "FAIL: LICENSE is not the MIT License"; return 1; }
  grep -q '<project_license>MIT</project_license>' "$usr/share/metainfo/$APP_ID.metainfo.xml" ||
    { echo "FAIL: the metainfo names another licence"; return 1; }
  for page in man1/tsumugi man1/ish32 ja/man1/tsumugi ja/man1/ish32; do
    zgrep -q 'MIT License' "$usr/share/man/$page.1.gz" || { echo "FAIL: $page(1) names no MIT License"; return 1; }
  done
  echo "ok: links, SONAME, desktop file, metainfo, MIME XML, man pages in English and Japanese, icons"
}

# check_elf ROOT LIBDIR: the programs and the library carry no RUNPATH, are
# hardened as Debian builds (PIE, full RELRO bound at load, fortified calls,
# stack protector), and link zlib and the C++ runtime as shared libraries that
# the system's search finds (with the tree's library folder added unless the
# tree is the system).
check_elf() {
  local root="$1" libdir="$2" f dyn syms imports needed deps want n search=() fortifiable
  local lib="$root/usr/$libdir/libish32.so.0"
  [ "$root" = / ] || search=(env LD_LIBRARY_PATH="$root/usr/$libdir")
  # the C library's calls that have a fortified form (__NAME_chk)
  fortifiable=$(nm -D "$(ldd "$lib" | awk '$1 == "libc.so.6" {print $3}')" |
    sed -nE 's/.* __([a-z0-9_]+)_chk@.*/\1/p' | sort -u)
  for f in "$root/usr/bin/tsumugi" "$root/usr/bin/ish32" "$lib"; do
    dyn=$(LC_ALL=C readelf -dW "$f")
    syms=$(LC_ALL=C readelf --dyn-syms -W "$f")
    imports=$(awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}' <<<"$syms" | sort -u)
    if grep -qE '\((RUNPATH|RPATH)\)' <<<"$dyn"; then echo "FAIL: $f has a RUNPATH:"; grep -E 'R(UN)?PATH' <<<"$dyn"; return 1; fi
    grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' <<<"$dyn" || { echo "FAIL: $f is not bound at load (BIND_NOW)"; return 1; }
    [[ "$(LC_ALL=C readelf -lW "$f")" == *GNU_RELRO* ]] || { echo "FAIL: $f has no RELRO segment"; return 1; }
    # fortified as lintian sees it: a file that calls such functions calls some in their fortified form
    if [ -n "$(comm -12 <(echo "$fortifiable") <(echo "$imports"))" ] && ! grep -qE '^__[a-z0-9_]+_chk$' <<<"$imports"; then
      echo "FAIL: $f calls no fortified function"; return 1
    fi
    grep -qx __stack_chk_fail <<<"$imports" || { echo "FAIL: $f has no stack protector"; return 1; }
    needed=$(sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p' <<<"$dyn")
    want="libstdc++.so.6"
    [ "$f" = "$lib" ] && want+=" libz.so.1"
    [ "$f" = "$root/usr/bin/ish32" ] && want+=" libish32.so.0"
    deps=$("${search[@]}" ldd "$f")
    for n in $want; do
      grep -qxF "$n" <<<"$needed" || { echo "FAIL: $f does not link $n as a shared library"; return 1; }
      [ -n "$(awk -v n="$n" '$1 == n && $2 == "=>" && $3 ~ /^\//' <<<"$deps")" ] ||
        { echo "FAIL: the loader does not find $n for $f:"; echo "$deps"; return 1; }
    done
    if grep 'not found' <<<"$deps"; then echo "FAIL: $f needs a library the loader does not find"; return 1; fi
  done
  for f in "$root/usr/bin/tsumugi" "$root/usr/bin/ish32"; do
    LC_ALL=C readelf -dW "$f" | grep -E '\(FLAGS_1\).* PIE' >/dev/null || { echo "FAIL: $f is not a position-independent executable"; return 1; }
  done
  # zlib's crc32 and the C++ runtime come from the system, not from the library itself.
  if nm -D --defined-only "$lib" | grep -E ' (crc32|_ZNSt|_ZSt)' >/dev/null; then
    echo "FAIL: libish32.so.0 defines zlib's or the C++ runtime's symbols"; return 1
  fi
  echo "ok: tsumugi, ish32 and libish32.so.0: no RUNPATH, PIE, BIND_NOW, RELRO, fortified, stack protector; shared libstdc++ and zlib"
}

# check_debian_docs ROOT: each package's copyright is in Debian's
# machine-readable form with LICENSE's text, and its changelog is Debian's,
# for the packages' version when one is given (DEB_VERSION).
check_debian_docs() {
  local doc p license version
  license=$(sed -n '/^Permission /,$p' "$SOURCE_DIR/LICENSE")
  for p in $PACKAGES; do
    doc="$1/usr/share/doc/$p"
    [ "$(head -n 1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
      { echo "FAIL: $p's copyright is not in the machine-readable form"; return 1; }
    grep -qx 'Files: \*' "$doc/copyright" && grep -qx 'License: Expat' "$doc/copyright" &&
      grep -qxF "Copyright: $(sed -n 's/^Copyright (c) //p' "$SOURCE_DIR/LICENSE")" "$doc/copyright" ||
      { echo "FAIL: $p's copyright does not give LICENSE's holder and licence to every file"; return 1; }
    # the text is the second License: Expat paragraph, its lines indented, its empty lines "."
    [ "$(awk '/^License: Expat$/ {n++; next} n == 2' "$doc/copyright" | sed -e 's/^ //' -e 's/^\.$//')" = "$license" ] ||
      { echo "FAIL: $p's copyright does not hold LICENSE's text"; return 1; }
    version=$(zcat "$doc/changelog.Debian.gz" | dpkg-parsechangelog -l- -S Version) ||
      { echo "FAIL: $p's changelog.Debian.gz is not a Debian changelog"; return 1; }
    [ -z "${DEB_VERSION:-}" ] || [ "$version" = "$DEB_VERSION" ] ||
      { echo "FAIL: $p's changelog is for $version, the package is $DEB_VERSION"; return 1; }
  done
  echo "ok: each package's copyright (machine-readable, LICENSE's text) and changelog.Debian.gz"
}

# check_file_type ROOT: with the tree's data on the search path and its
# databases built, .ish files are our type and our program opens them.
check_file_type() {
  local share="$1/usr/share" home
  home=$(mktemp -d)
  XDG_DATA_DIRS="$share:/usr/share" update-mime-database "$share/mime"
  update-desktop-database "$share/applications"
  local -a env=(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID
    XDG_DATA_DIRS="$share:/usr/share" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
    XDG_CONFIG_DIRS="$home/etc")
  local ok=0 f want got
  printf 'a text\n' >"$home/x.ish"
  printf 'volume 7\n' >"$home/set.I07"
  cp "$SOURCE_DIR/ish32/tests/vectors/encoded/abc.jis7.unix.ish" "$home/mail-without-extension"
  printf 'plain words\n' >"$home/notes"
  for f in x.ish:application/x-ish set.I07:application/x-ish mail-without-extension:application/x-ish notes:text/plain; do
    want=${f#*:}
    got=$("${env[@]}" xdg-mime query filetype "$home/${f%%:*}")
    if [ "$got" != "$want" ]; then echo "FAIL: xdg-mime query filetype ${f%%:*} gave '$got', not $want"; ok=1; fi
  done
  got=$("${env[@]}" xdg-mime query default application/x-ish)
  if [ "$got" != "$APP_ID.desktop" ]; then echo "FAIL: xdg-mime query default application/x-ish gave '$got'"; ok=1; fi
  rm -rf "$home"
  [ $ok = 0 ] && echo "ok: xdg-mime gives application/x-ish for .ish, .I07 and ISH content, and $APP_ID.desktop opens it"
  return $ok
}

# Shared by the install and package checks: the expected file list and the
# checks of an installed tree under a prefix.
APP_ID=io.github.tsumugi_ish.Tsumugi

# expected_files LIBDIR: the list, sorted, with the library folder filled in.
expected_files() {
  sed -e '/^#/d' -e '/^$/d' -e "s|@LIBDIR@|$1|" "$TESTS_DIR/installed-files.txt" | sort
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
  for exe in tsumugi ish32; do
    readelf -d "$usr/bin/$exe" | grep -q "RUNPATH.*\[\$ORIGIN/../$libdir[]:]" ||
      { echo "FAIL: $exe does not find the library beside it"; readelf -d "$usr/bin/$exe" | grep -i path; return 1; }
  done
  "$SOURCE_DIR/scripts/check-runpath.sh" "$usr/bin/tsumugi" "$usr/bin/ish32" "$lib/libish32.so.0" ||
    { echo "FAIL: an installed program looks for libraries in the current folder"; return 1; }

  desktop-file-validate "$usr/share/applications/$APP_ID.desktop" || { echo "FAIL: desktop-file-validate"; return 1; }
  appstreamcli validate --no-net "$usr/share/metainfo/$APP_ID.metainfo.xml" || { echo "FAIL: appstreamcli validate"; return 1; }
  xmllint --noout "$usr/share/mime/packages/$APP_ID.xml" || { echo "FAIL: xmllint on the MIME type"; return 1; }
  local page warnings
  for page in tsumugi ish32; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "FAIL: man page $page(1):"; echo "$warnings"; return 1; }
  done
  # ish32(1) keeps up with the tool: every long option of its help is described.
  local option missing=""
  for option in $(LC_ALL=C "$usr/bin/ish32" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    zcat "$usr/share/man/man1/ish32.1.gz" | grep -qF -- "${option//-/\\-}" || missing+=" $option"
  done
  [ -z "$missing" ] || { echo "FAIL: ish32(1) does not describe:$missing"; return 1; }
  local size dims
  for size in 16 24 32 48 64 128 256; do
    dims=$(file -b "$usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png" | sed -nE 's/^PNG image data, ([0-9]+ x [0-9]+),.*/\1/p')
    [ "$dims" = "$size x $size" ] || { echo "FAIL: the ${size}px icon is '$dims'"; return 1; }
  done
  cmp -s "$usr/share/doc/tsumugi/copyright" "$SOURCE_DIR/LICENSE" || { echo "FAIL: copyright is not LICENSE"; return 1; }
  # One licence everywhere: LICENSE (MIT), the metainfo's SPDX name, the manuals.
  [ "$(head -n 1 "$SOURCE_DIR/LICENSE")" = "MIT License" ] || { echo "FAIL: LICENSE is not the MIT License"; return 1; }
  grep -q '<project_license>MIT</project_license>' "$usr/share/metainfo/$APP_ID.metainfo.xml" ||
    { echo "FAIL: the metainfo names another licence"; return 1; }
  for page in tsumugi ish32; do
    zgrep -q 'MIT License' "$usr/share/man/man1/$page.1.gz" || { echo "FAIL: $page(1) names no MIT License"; return 1; }
  done
  echo "ok: links, SONAME, RUNPATH, desktop file, metainfo, MIME XML, man pages, icons, copyright"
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

#!/usr/bin/env bash
# Fails on an include that crosses a boundary of the program the wrong way
# (ARCHITECTURE.md): a folder that includes one above it, or one beside it out
# of order; program code that includes a test helper; a logic library that
# includes a header of Qt Gui or Qt Widgets. Tests (*/tests/) may include
# anything. Prints each offence as "file:line: include: reason".
#
#   check-includes.sh [--root DIR] [--core-sources FILE] [--qt-core DIR]
#   check-includes.sh --self-test [--qt-core DIR]
#
# --core-sources lists the sources of the logic libraries, one path a line
# (the build writes it as core-sources.txt); --qt-core is Qt Core's header
# folder, which tells a Qt Core header from the others.
set -uo pipefail

# The folders of the program, top to bottom, and what each one's code may include.
FOLDERS="app restore shortcut about library paths ui platform"
allowed_for() {
  case "$1" in
    app) echo "app restore shortcut about library paths ui platform" ;;
    restore) echo "restore library paths ui platform" ;;
    shortcut) echo "shortcut paths ui platform" ;;
    about) echo "about ui platform" ;;
    library) echo "library paths platform" ;;
    paths) echo "paths platform" ;;
    ui) echo "ui platform" ;;
    platform) echo "platform" ;;
  esac
}

contains() {  # contains "list" word
  case " $1 " in *" $2 "*) return 0 ;; *) return 1 ;; esac
}

offences=0
offence() {
  echo "$1"
  offences=$((offences + 1))
}

# The folder rules over every program source below $1.
check_folders() {
  local root="$1" folder file rel line number include target from
  for folder in $FOLDERS; do
    [ -d "$root/$folder" ] || continue
    while IFS= read -r file; do
      rel="${file#"$root"/}"
      case "$rel" in */tests/*) continue ;; esac
      from="$folder"
      while IFS= read -r line; do
        number="${line%%:*}"
        include="${line#*\"}"
        include="${include%%\"*}"
        target="${include%%/*}"
        if [ "$target" = "$include" ]; then
          offence "$rel:$number: \"$include\": name the folder of a program header"
        elif ! contains "$FOLDERS" "$target"; then
          offence "$rel:$number: \"$include\": $target/ is no folder of the program"
        elif ! contains "$(allowed_for "$from")" "$target"; then
          offence "$rel:$number: \"$include\": $from/ may not include $target/"
        elif [[ "$include" == */testing/* ]]; then
          # Test helpers: for other test helpers only, and only those of their own folder or the platform's.
          case "$rel" in
            */testing/*) [[ "$include" == "$folder/testing/"* || "$include" == platform/testing/* ]] ||
                           offence "$rel:$number: \"$include\": a test helper of $target/ here" ;;
            *) offence "$rel:$number: \"$include\": program code may not include a test helper" ;;
          esac
        fi
      done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
    done < <(find "$root/$folder" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  done
}

# The logic libraries' sources: Qt headers of Qt Core only.
check_core() {
  local root="$1" list="$2" qtcore="$3" file rel line number header module
  while IFS= read -r file; do
    [ -n "$file" ] || continue
    rel="${file#"$root"/}"
    [ -f "$file" ] || { offence "$rel: listed as a logic source but missing"; continue; }
    while IFS= read -r line; do
      number="${line%%:*}"
      header="${line#*<}"
      header="${header%%>*}"
      if [[ "$header" == Qt*/* ]]; then
        module="${header%%/*}"
        [ "$module" = QtCore ] || offence "$rel:$number: <$header>: a logic library includes $module"
      elif [ -n "$qtcore" ] && [ ! -e "$qtcore/$header" ]; then
        offence "$rel:$number: <$header>: a logic library includes a header that is not Qt Core's"
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file")
  done <"$list"
}

run_checks() {  # root core-list qtcore
  check_folders "$1"
  [ -n "$2" ] && check_core "$1" "$2" "$3"
}

# Plants one offence of each kind in a small tree, beside includes that are
# allowed, and expects exactly the offences back.
self_test() {
  local tree out expected
  tree="$(mktemp -d)" || return 1
  mkdir -p "$tree"/{app,library,paths,restore/tests,platform/testing,qtcore}
  touch "$tree/qtcore/QString"
  printf '#include "library/IshRun.h"\n#include "restore/ArchiveList.h"\n' >"$tree/app/frmMain.cpp"
  printf '#include "paths/basTsumugi.h"\n#include <QString>\n#include <QtCore/QList>\n#include <vector>\n' \
    >"$tree/library/Good.cpp"
  printf '#include "app/frmMain.h"\n' >"$tree/library/Up.cpp"
  printf '#include "library/IshRun.h"\n' >"$tree/paths/Beside.cpp"
  printf '#include "platform/testing/ScriptedClipboard.h"\n' >"$tree/restore/Helper.cpp"
  printf '#include "app/frmMain.h"\n#include "platform/testing/ScriptedClipboard.h"\n' >"$tree/restore/tests/a_test.cpp"
  printf '#include <QLineEdit>\n' >"$tree/library/Widget.cpp"
  printf '#include <QtGui/QColor>\n' >"$tree/restore/Gui.cpp"
  printf '%s\n' "$tree/library/Good.cpp" "$tree/library/Widget.cpp" "$tree/restore/Gui.cpp" >"$tree/core.txt"
  out="$(offences=0; run_checks "$tree" "$tree/core.txt" "$tree/qtcore"; echo "count $offences")"
  rm -rf "$tree"
  expected='library/Up.cpp:1: "app/frmMain.h": library/ may not include app/
paths/Beside.cpp:1: "library/IshRun.h": paths/ may not include library/
restore/Helper.cpp:1: "platform/testing/ScriptedClipboard.h": program code may not include a test helper
library/Widget.cpp:1: <QLineEdit>: a logic library includes a header that is not Qt Core'"'"'s
restore/Gui.cpp:1: <QtGui/QColor>: a logic library includes QtGui
count 5'
  if [ "$(sort <<<"$out")" = "$(sort <<<"$expected")" ]; then
    echo "include check self-test passed"
    return 0
  fi
  echo "include check self-test failed; got:"
  echo "$out"
  return 1
}

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
core_list=""
qtcore=""
selftest=0
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root="$2"; shift 2 ;;
    --core-sources) core_list="$2"; shift 2 ;;
    --qt-core) qtcore="$2"; shift 2 ;;
    --self-test) selftest=1; shift ;;
    *) echo "check-includes.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [ "$selftest" = 1 ]; then
  self_test
  exit $?
fi
if [ -z "$core_list" ] && [ -f "$root/build/core-sources.txt" ]; then core_list="$root/build/core-sources.txt"; fi
run_checks "$root" "$core_list" "$qtcore"
if [ "$offences" -gt 0 ]; then
  echo "$offences include(s) cross a boundary the wrong way (see ARCHITECTURE.md)"
  exit 1
fi
echo "no include crosses a boundary"

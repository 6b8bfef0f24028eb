#!/usr/bin/env bash
# Fails on an include that crosses a boundary of the program the wrong way
# (ARCHITECTURE.md): a folder that includes one above it, or one beside it out
# of order; program code that includes a test helper; a logic library that
# includes a header of Qt Gui or Qt Widgets. Tests (*/tests/) may include
# anything. Prints each offence as "file:line: include: reason".
# In the ISH library: a processor's code outside its folder (check_processor).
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

# The ISH library's processor code (the codec's rooms, ARCHITECTURE.md): a
# processor's header or feature check only in ish32/src/x86/ and
# ish32/src/arm/, an #if on a processor there and in the chooser (the one
# file that names a processor besides them, and picks); a folder's headers
# only in that folder and the chooser. Tests, benchmarks and fuzz targets
# may use anything.
CPU_FOLDERS="x86 arm"
CPU_CHOOSER="src/simd.cpp"
CPU_HEADERS='^([a-z0-9]*intrin|arm_[a-z0-9_]+|cpuid)\.h$|^sys/auxv\.h$|^sys/platform/|^asm/hwcap'
CPU_MACROS='(^|[^A-Za-z0-9_])(__x86_64__|__amd64__|__i386__|_M_X64|_M_IX86|__SSE[0-9A-Z_]*__|__AVX[0-9A-Z_]*__|__PCLMUL__|__aarch64__|__arm__|__ARM_[A-Z0-9_]+|_M_ARM[A-Z0-9]*|ISH32_HAVE_[A-Z0-9_]+)([^A-Za-z0-9_]|$)'
CPU_CHECKS='__builtin_cpu_(supports|is|init)'

squeeze() {  # one blank between words, none at the ends
  local s
  s="$(tr -s '[:space:]' ' ' <<<"$1")"
  s="${s# }"
  echo "${s% }"
}

check_processor() {
  local lib="$1/ish32" file rel folder f line number text header target check
  local system_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]*)>'
  local folder_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*"(([a-z0-9_]+)/[^"]*)"'
  local conditional='^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif|elifdef|elifndef)[[:space:](]'
  [ -d "$lib/src" ] || return 0
  while IFS= read -r file; do
    rel="${file#"$lib"/}"
    case "$rel" in */tests/*) continue ;; esac
    folder=""
    for f in $CPU_FOLDERS; do
      case "$rel" in src/"$f"/*) folder="$f" ;; esac
    done
    # the preprocessor lines as "number:text", continued lines joined
    while IFS= read -r line; do
      number="${line%%:*}"
      text="${line#*:}"
      if [[ "$text" =~ $system_include ]]; then
        header="${BASH_REMATCH[1]}"
        [ -z "$folder" ] && [[ "$header" =~ $CPU_HEADERS ]] &&
          offence "ish32/$rel:$number: <$header>: a processor's header outside x86/ and arm/"
      elif [[ "$text" =~ $folder_include ]]; then
        header="${BASH_REMATCH[1]}"
        target="${BASH_REMATCH[2]}"
        contains "$CPU_FOLDERS" "$target" && [ "$target" != "$folder" ] && [ "$rel" != "$CPU_CHOOSER" ] &&
          offence "ish32/$rel:$number: \"$header\": a header of $target/ outside $target/ and the chooser"
      elif [[ "$text" =~ $conditional ]]; then
        [ -z "$folder" ] && [ "$rel" != "$CPU_CHOOSER" ] && [[ "$text" =~ $CPU_MACROS ]] &&
          offence "ish32/$rel:$number: $(squeeze "$text"): a processor's #if outside x86/, arm/ and the chooser"
      fi
    done < <(awk '{ if (more) line = line " " $0; else { line = $0; at = NR }
                    more = sub(/\\$/, "", line)
                    if (!more && line ~ /^[ \t]*#/) print at ":" line }' "$file")
    if [ -z "$folder" ]; then
      while IFS=: read -r number check; do
        offence "ish32/$rel:$number: $check: a processor's feature check outside x86/ and arm/"
      done < <(grep -noE "$CPU_CHECKS" "$file")
    fi
  done < <(find "$lib/src" "$lib/tool" "$lib/include" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) 2>/dev/null | sort)
}

run_checks() {  # root core-list qtcore
  check_folders "$1"
  [ -n "$2" ] && check_core "$1" "$2" "$3"
  check_processor "$1"
}

# The same for the ISH library's processor code, in a tree of its own.
self_test_processor() {
  local tree out expected
  tree="$(mktemp -d)" || return 1
  mkdir -p "$tree"/ish32/{src/x86,src/arm,tests,tool}
  # allowed: the folders' own, the chooser's #ifs and folder headers, other #ifs, tests
  printf '#include <immintrin.h>\n#if defined(__SSE2__)\n#endif\nbool f() { return __builtin_cpu_supports("avx2"); }\n#include "x86/paths.h"\n' \
    >"$tree/ish32/src/x86/cpu.cpp"
  printf '#include <arm_neon.h>\n#include <sys/auxv.h>\n#ifdef __ARM_NEON\n#endif\n#include "arm/neon_ops.h"\n' \
    >"$tree/ish32/src/arm/neon.cpp"
  printf '#if defined(__x86_64__)\n#include "x86/paths.h"\n#elif defined(__aarch64__)\n#include "arm/paths.h"\n#endif\n' \
    >"$tree/ish32/src/simd.cpp"
  printf '#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__\n#endif\n#include <cstring>\n#include "crc.h"\n#include ISH32_BYTESCAN\n// __AVX2__\n' \
    >"$tree/ish32/src/coding.cpp"
  printf '#if defined(__x86_64__)\n#include <cpuid.h>\n#endif\n' >"$tree/ish32/tests/paths_test.cpp"
  # offences
  printf '#include <emmintrin.h>\n#if defined(__SSE2__) && \\\n    defined(__AVX2__)\n#endif\n' >"$tree/ish32/src/bytescan.h"
  printf '#ifdef ISH32_HAVE_CLMUL\n#elif defined(__aarch64__)\n#endif\n' >"$tree/ish32/src/crc.cpp"
  printf '#include "x86/bytescan.h"\n' >"$tree/ish32/src/scanner.cpp"
  printf '#include <sys/auxv.h>\nbool g() { return __builtin_cpu_supports("sse4.1"); }\n' >>"$tree/ish32/src/simd.cpp"
  printf '#include "arm/neon_ops.h"\n' >"$tree/ish32/src/x86/crc.cpp"
  printf '#include <x86intrin.h>\n' >"$tree/ish32/tool/main.cpp"
  out="$(offences=0; check_processor "$tree"; echo "count $offences")"
  rm -rf "$tree"
  expected='ish32/src/bytescan.h:1: <emmintrin.h>: a processor'"'"'s header outside x86/ and arm/
ish32/src/bytescan.h:2: #if defined(__SSE2__) && defined(__AVX2__): a processor'"'"'s #if outside x86/, arm/ and the chooser
ish32/src/crc.cpp:1: #ifdef ISH32_HAVE_CLMUL: a processor'"'"'s #if outside x86/, arm/ and the chooser
ish32/src/crc.cpp:2: #elif defined(__aarch64__): a processor'"'"'s #if outside x86/, arm/ and the chooser
ish32/src/scanner.cpp:1: "x86/bytescan.h": a header of x86/ outside x86/ and the chooser
ish32/src/simd.cpp:6: <sys/auxv.h>: a processor'"'"'s header outside x86/ and arm/
ish32/src/simd.cpp:7: __builtin_cpu_supports: a processor'"'"'s feature check outside x86/ and arm/
ish32/src/x86/crc.cpp:1: "arm/neon_ops.h": a header of arm/ outside arm/ and the chooser
ish32/tool/main.cpp:1: <x86intrin.h>: a processor'"'"'s header outside x86/ and arm/
count 9'
  [ "$(sort <<<"$out")" = "$(sort <<<"$expected")" ] && return 0
  echo "include check self-test (processor code) failed; got:"
  echo "$out"
  return 1
}

# Plants one offence of each kind in a small tree, beside includes that are
# allowed, and expects exactly the offences back.
self_test() {
  local tree out expected
  self_test_processor || return 1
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

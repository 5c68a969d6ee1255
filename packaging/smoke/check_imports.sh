#!/usr/bin/env bash
# Checks that byteshift.exe loads on Windows 7: every function it imports is
# on the list of functions that Windows 7's system DLLs export, and its
# subsystem version asks for no newer Windows. A function from a later
# Windows must be looked up at run time, with a fallback, instead.
#
# Usage: check_imports.sh OBJDUMP BYTESHIFT_EXE ALLOWED_LIST
set -euo pipefail

(($# == 3)) || { echo "usage: check_imports.sh OBJDUMP BYTESHIFT_EXE ALLOWED_LIST" >&2; exit 2; }
objdump=$1
exe=$2
allowed_list=$3

headers=$("$objdump" -p "$exe")

# "dll function" per import, DLL names in lower case as the list has them.
imports=$(awk '
  /^\tDLL Name:/ { dll = tolower($3); next }
  dll != "" && NF == 0 { dll = "" }
  dll != "" && $1 ~ /^[0-9a-f]+$/ && NF >= 3 { print dll, $3 }
' <<<"$headers" | sort -u)
[[ -n "$imports" ]] || { echo "check_imports: no imports read from $exe" >&2; exit 1; }

allowed=$(sed -e 's/#.*//' -e 's/[[:space:]]*$//' "$allowed_list" | awk 'NF == 2 { print tolower($1), $2 }' | sort -u)
unknown=$(comm -23 <(printf '%s\n' "$imports") <(printf '%s\n' "$allowed"))

status=0
if [[ -n "$unknown" ]]; then
  echo "check_imports: imports not on the Windows 7 list ($allowed_list):"
  sed 's/^/  /' <<<"$unknown"
  status=1
fi

# Windows 7 is version 6.1; a higher subsystem version refuses to start there.
major=$(awk '/^MajorSubsystemVersion/ { print $2 }' <<<"$headers")
minor=$(awk '/^MinorSubsystemVersion/ { print $2 }' <<<"$headers")
if ((major > 6 || (major == 6 && minor > 1))); then
  echo "check_imports: subsystem version $major.$minor is newer than Windows 7's 6.1"
  status=1
fi

((status == 0)) && echo "check_imports: $(wc -l <<<"$imports") imports, all on the Windows 7 list; subsystem $major.$minor"
exit "$status"

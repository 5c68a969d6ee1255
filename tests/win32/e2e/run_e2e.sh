#!/usr/bin/env bash
# Drives the real byteshift.exe through its windows under Wine, on a private
# 1024x768 virtual display, with a fresh prefix.
#
# Usage: run_e2e.sh DRIVER_EXE BYTESHIFT_EXE WORK_DIR [driver arguments...]
# BYTESHIFT_E2E_DPI, when set, is the system DPI of the run (default 96).
# Exits nonzero when any case fails or the run cannot be set up.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine_env.sh
source "$here/wine_env.sh"

(($# >= 3)) || wine_env_fail "usage: run_e2e.sh DRIVER_EXE BYTESHIFT_EXE WORK_DIR [args...]"
driver=$1
app=$2
work=$3
shift 3
[[ -f "$driver" ]] || wine_env_fail "no driver at $driver"
[[ -f "$app" ]] || wine_env_fail "no program at $app"

mkdir -p "$work"
work=$(cd "$work" && pwd)
trap wine_env_cleanup EXIT

wine_env_prepare_prefix "$work/wineprefix" "${BYTESHIFT_E2E_DPI:-}"
wine_env_start_xvfb "$work"

# A folder of its own, so the program sees no file left by an earlier run.
stage="$work/stage"
rm -rf "$stage"
mkdir -p "$stage/cases"
cp "$app" "$stage/byteshift.exe"
cp "$driver" "$stage/e2e_driver.exe"

# C.UTF-8 is a locale every system has: Wine then stores file names as UTF-8
# and picks an ANSI code page other than 936, and file names in Chinese must
# work whatever the system code page is.
status=0
LANG=C.UTF-8 LC_ALL=C.UTF-8 timeout 900 wine "$stage/e2e_driver.exe" \
  "--app=$(winepath -w "$stage/byteshift.exe")" \
  "--cases=$(winepath -w "$stage/cases")" "$@" || status=$?

if ((status == 0)); then
  echo "e2e: PASS"
else
  echo "e2e: FAIL (driver exit status $status)"
fi
exit "$status"

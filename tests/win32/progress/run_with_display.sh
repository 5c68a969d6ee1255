#!/usr/bin/env bash
# Runs a test program of ours under Wine, in the prefix CTest names, on a
# private virtual display of its own.
#
# Usage: run_with_display.sh TEST_EXE WORK_DIR [test arguments...]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../e2e/wine_env.sh
source "$here/../e2e/wine_env.sh"

(($# >= 2)) || wine_env_fail "usage: run_with_display.sh TEST_EXE WORK_DIR [args...]"
program=$1
work=$2
shift 2
[[ -f "$program" ]] || wine_env_fail "no program at $program"
mkdir -p "$work"
trap wine_env_cleanup EXIT
# First, so that the Wine processes that the next steps start use it too.
wine_env_start_xvfb "$work"

# There is no window manager. For this program alone, Wine draws the frames
# itself and does not wait for one to acknowledge each window that it hides.
key="HKCU\\Software\\Wine\\AppDefaults\\$(basename "$program")\\X11 Driver"
for value in Decorated Managed; do
  wine reg add "$key" /v "$value" /d N /f >/dev/null 2>&1 || wine_env_fail "could not set $value"
done
wine "$program" "$@"

#!/usr/bin/env bash
# Runs a test program of ours under Wine on a private virtual display, in a
# fresh prefix of its own: Wine processes of a shared prefix could already
# have a desktop without a display.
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
work=$(cd "$work" && pwd)
trap wine_env_cleanup EXIT

# BYTESHIFT_TEST_DPI, when set, is the system DPI of the run.
wine_env_prepare_prefix "$work/wineprefix" "${BYTESHIFT_TEST_DPI:-}"
wine_env_start_xvfb "$work"
wine "$program" "$@"

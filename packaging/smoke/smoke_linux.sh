#!/usr/bin/env bash
# Builds the Linux package, unpacks it into a folder whose name has Chinese
# characters and spaces, and runs the unpacked program on a private X server
# (xdotool clicks as a user would): its window shows the icon and the
# application's class, each click on 关闭启动信息框 leaves the matching
# 配置.ini beside the program, and a close request ends it with status 0.
#
# Usage: smoke_linux.sh CPACK BUILD_DIR PACKAGE_NAME WORK_DIR
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=package_checks.sh
source "$here/package_checks.sh"
# For its private Xvfb.
# shellcheck source=../../tests/win32/e2e/wine_env.sh
source "$here/../../tests/win32/e2e/wine_env.sh"

(($# == 4)) || package_fail "usage: smoke_linux.sh CPACK BUILD_DIR PACKAGE_NAME WORK_DIR"
cpack=$1
build=$2
name=$3
work=$4
for tool in xdotool xprop python3 Xvfb iconv; do
  command -v "$tool" >/dev/null || package_fail "missing $tool"
done
mkdir -p "$work"
work=$(cd "$work" && pwd)

archive=$(package_build "$cpack" "$build" "$name" "$work/out")
unpacked="$work/解压后 的 文件夹"
package_unpack "$archive" "$unpacked"
root="$unpacked/$name"
package_expect_files "$root" bin/byteshift share/applications/byteshift.desktop \
  share/icons/hicolor/16x16/apps/byteshift.png share/icons/hicolor/32x32/apps/byteshift.png \
  share/icons/hicolor/48x48/apps/byteshift.png share/doc/byteshift/使用说明.txt
[[ -x "$root/bin/byteshift" ]] || package_fail "bin/byteshift is not executable"
package_expect_notepad_text "$root/share/doc/byteshift/使用说明.txt"
desktop="$root/share/applications/byteshift.desktop"
for line in '[Desktop Entry]' 'Type=Application' 'Exec=byteshift' 'Icon=byteshift' \
  'StartupWMClass=byteshift'; do
  grep -qxF "$line" "$desktop" || package_fail "the desktop entry has no line $line"
done
grep -qE '^Name\[zh_CN\]=.*[^ -~]' "$desktop" || package_fail "the desktop entry has no Chinese name"

program_pid=""
cleanup() {
  if [[ -n "$program_pid" ]]; then
    kill "$program_pid" 2>/dev/null || true
  fi
  wine_env_cleanup
}
trap cleanup EXIT
wine_env_start_xvfb "$work"

# Started from another folder: the program must still write beside itself.
settings="$root/bin/配置.ini"
(cd "$work" && QT_QPA_PLATFORM=xcb exec "$root/bin/byteshift") >"$work/program.log" 2>&1 &
program_pid=$!

# wait_until COMMAND...: retries for up to 30 s until COMMAND succeeds.
wait_until() {
  local tries
  for ((tries = 0; tries < 300; tries++)); do
    "$@" && return 0
    kill -0 "$program_pid" 2>/dev/null || package_fail "the program exited early"
    sleep 0.1
  done
  return 1
}

main_window() {
  window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1)
  [[ -n "$window" ]]
}
window=""
wait_until main_window || package_fail "the main window did not appear"

xprop -id "$window" WM_CLASS | grep -qF '= "byteshift", "byteshift"' ||
  package_fail "the window's class is not byteshift: $(xprop -id "$window" WM_CLASS)"
icon=$(xprop -id "$window" _NET_WM_ICON)
for size in 16 32 48; do
  grep -qF "Icon ($size x $size)" <<<"$icon" || package_fail "the window has no ${size}px icon"
done

[[ ! -e "$settings" ]] || package_fail "配置.ini is there before the first click"

# The middle of 选择框1 (40, 64, 104 x 24 in the client area). Without a
# window manager the X window is the client area.
click_check_box() {
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y)=')"
  xdotool mousemove $((X + 40 + 52)) $((Y + 64 + 12)) click 1
}
settings_hold() { cmp -s <(package_settings_bytes "$1") "$settings"; }

# No settings file: the notice is off and the box ticked, so the first click
# turns the notice on.
click_check_box
wait_until settings_hold on || package_fail "配置.ini does not turn the notice on after a click"
click_check_box
wait_until settings_hold off || package_fail "配置.ini does not turn the notice off after a click"

python3 "$here/close_x11_window.py" "$window" || package_fail "could not ask the window to close"
status=0
for ((tries = 0; tries < 200; tries++)); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$program_pid" || status=$?
program_pid=""
((status == 0)) || package_fail "the program ended with status $status ($(cat "$work/program.log"))"
package_expect_files "$root/bin" byteshift 配置.ini
echo "package smoke: $name unpacked into \"${unpacked##*/}\", toggled, closed"

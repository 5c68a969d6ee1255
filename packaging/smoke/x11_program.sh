# shellcheck shell=bash
# Shared by the Linux package tests: one program at a time on a private X
# server, driven as a user would with xdotool. Source it after
# package_checks.sh; it defines functions only.

x11_program_pid=""
x11_program_log=""
x11_window=""
x11_smoke_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# x11_start DIR LOG COMMAND...: starts the program in the background, in the
# working directory DIR.
x11_start() {
  local dir=$1
  x11_program_log=$2
  shift 2
  (cd "$dir" && exec "$@") >"$x11_program_log" 2>&1 &
  x11_program_pid=$!
}

# x11_wait_until COMMAND...: retries for up to 30 s until COMMAND succeeds.
x11_wait_until() {
  local tries
  for ((tries = 0; tries < 300; tries++)); do
    "$@" && return 0
    kill -0 "$x11_program_pid" 2>/dev/null ||
      package_fail "the program exited early: $(cat "$x11_program_log")"
    sleep 0.1
  done
  return 1
}

# The program's windows all have the class byteshift; it is the only
# program on this server.
x11_find_main_window() {
  x11_window=$(xdotool search --onlyvisible --class '^byteshift$' 2>/dev/null | head -n 1)
  [[ -n "$x11_window" ]]
}

# x11_wait_for_main_window: sets x11_window, and checks its class and icon.
x11_wait_for_main_window() {
  x11_wait_until x11_find_main_window || package_fail "the main window did not appear"
  xprop -id "$x11_window" WM_CLASS | grep -qF '= "byteshift", "byteshift"' ||
    package_fail "the window's class is not byteshift: $(xprop -id "$x11_window" WM_CLASS)"
  local icon size
  icon=$(xprop -id "$x11_window" _NET_WM_ICON)
  for size in 16 32 48; do
    grep -qF "Icon ($size x $size)" <<<"$icon" || package_fail "the window has no ${size}px icon"
  done
}

# x11_click X Y: a click at that point of the main window's client area.
# Without a window manager the X window is the client area.
x11_click() {
  local X Y
  eval "$(xdotool getwindowgeometry --shell "$x11_window" | grep -E '^(X|Y)=')"
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
}

# The middles of 按钮1 (16, 16, 80 x 32) and 选择框1 (40, 64, 104 x 24).
x11_click_encrypt() { x11_click $((16 + 40)) $((16 + 16)); }
x11_click_check_box() { x11_click $((40 + 52)) $((64 + 12)); }

# x11_settings_hold on|off FILE: FILE holds the settings as the program
# writes them.
x11_settings_hold() { cmp -s <(package_settings_bytes "$1") "$2"; }

# x11_expect_toggles FILE: no settings file yet, so the notice is off and the
# box ticked; each click then writes the matching value into FILE.
x11_expect_toggles() {
  local file=$1
  [[ ! -e "$file" ]] || package_fail "$file is there before the first click"
  x11_click_check_box
  x11_wait_until x11_settings_hold on "$file" || package_fail "$file does not turn the notice on"
  x11_click_check_box
  x11_wait_until x11_settings_hold off "$file" || package_fail "$file does not turn the notice off"
}

# x11_close: asks the main window to close, as a window manager's close
# button does, and expects the program to end with status 0.
x11_close() {
  python3 "$x11_smoke_dir/close_x11_window.py" "$x11_window" ||
    package_fail "could not ask the window to close"
  local status=0 tries
  for ((tries = 0; tries < 200; tries++)); do
    kill -0 "$x11_program_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$x11_program_pid" || status=$?
  x11_program_pid=""
  ((status == 0)) || package_fail "the program ended with status $status ($(cat "$x11_program_log"))"
}

# For a trap: ends the program if it still runs.
x11_stop() {
  if [[ -n "$x11_program_pid" ]]; then
    kill "$x11_program_pid" 2>/dev/null || true
    wait "$x11_program_pid" 2>/dev/null || true
    x11_program_pid=""
  fi
}

# x11_title WINDOW: the window's title as Qt gives it in UTF-8, whatever
# the program's locale (WM_NAME, which xdotool reads, follows the locale).
x11_title() {
  xprop -id "$1" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'
}

# x11_find_window TITLE: sets x11_found to the program's shown window with
# that title.
x11_find_window() {
  local window
  x11_found=""
  for window in $(xdotool search --onlyvisible --class '^byteshift$' 2>/dev/null); do
    if [[ "$(x11_title "$window")" == "$1" ]]; then
      x11_found=$window
      return 0
    fi
  done
  return 1
}

# The titles of the program's shown windows, for a failure message.
x11_titles() {
  local window
  for window in $(xdotool search --onlyvisible --class '^byteshift$' 2>/dev/null); do
    printf '"%s" ' "$(x11_title "$window")"
  done
}

# x11_visible_windows: how many windows of the program are shown.
x11_visible_windows() { xdotool search --onlyvisible --class '^byteshift$' 2>/dev/null | wc -l; }
x11_only_main_window_shown() { (($(x11_visible_windows) == 1)); }

# x11_expect_chinese_file_dialog: 加密, a password, Return; the file dialog's
# title is Qt's own text, 打开 only when Qt's Chinese translations were
# found. Escape then ends the command quietly: no notice follows.
x11_expect_chinese_file_dialog() {
  x11_click_encrypt
  x11_wait_until x11_find_window 加密框 ||
    package_fail "加密 opened no prompt 加密框; the program shows $(x11_titles)"
  xdotool windowfocus --sync "$x11_found" type abc
  xdotool key Return
  if ! x11_wait_until x11_find_window 打开; then
    package_fail "no file dialog titled 打开; the program shows $(x11_titles)"
  fi
  xdotool windowfocus --sync "$x11_found" key Escape
  x11_wait_until x11_only_main_window_shown ||
    package_fail "the program still shows $(x11_titles)after Escape"
}

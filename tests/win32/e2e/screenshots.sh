#!/usr/bin/env bash
# Takes the screenshots of the Windows build under Wine: the main window, the
# password prompt, the start-up notice and the progress window of a long
# command, on a private 1024x768 display.
#
# Usage: screenshots.sh BYTESHIFT_EXE OUT_DIR [DPI]
# Writes OUT_DIR/win32-main-window.png, win32-prompt.png, win32-notice.png,
# win32-progress.png; at a DPI other than 96 each name ends in -<DPI>dpi.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine_env.sh
source "$here/wine_env.sh"

(($# == 2 || $# == 3)) || wine_env_fail "usage: screenshots.sh BYTESHIFT_EXE OUT_DIR [DPI]"
app=$1
out=$2
dpi=${3:-96}
suffix=""
((dpi == 96)) || suffix="-${dpi}dpi"
[[ -f "$app" ]] || wine_env_fail "no program at $app"
for tool in xdotool import; do
  command -v "$tool" >/dev/null || wine_env_fail "missing $tool"
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
cleanup() {
  wine_env_cleanup
  rm -rf "$work"
}
trap cleanup EXIT

wine_env_prepare_prefix "$work/wineprefix" "$dpi"
wine_env_start_xvfb "$work"
# C.UTF-8, the one locale every system has, lets Wine store the Chinese name
# of the settings file. Wine's own texts (the notice's OK) stay English.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
mkdir -p "$work/app"
cp "$app" "$work/app/byteshift.exe"

start_app() {
  (cd "$work/app" && wine byteshift.exe >/dev/null 2>&1 &)
}

stop_app() {
  timeout 20 wineserver -k >/dev/null 2>&1 || true
  timeout 20 wineserver -w >/dev/null 2>&1 || true
}

# wait_window NAME [OTHER_THAN]: the X window titled NAME, once mapped, other
# than the window OTHER_THAN. Wine also maps a nameless window that covers the
# screen; it is passed over.
wait_window() {
  local tries id
  for ((tries = 0; tries < 200; tries++)); do
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [[ "$id" != "${2:-}" ]] || continue
      eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
      if ((WIDTH < 1024 || HEIGHT < 768)); then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# scaled PIXELS: a 96-DPI distance at the run's DPI.
scaled() { echo $((($1 * dpi + 48) / 96)); }

# shoot ID NAME: the window with a margin of the desktop around it, into
# NAME.png (with the DPI suffix).
shoot() {
  local id=$1 file=$2$suffix.png
  local x y width height
  eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  x=$((X - 12)) y=$((Y - 12)) width=$((WIDTH + 24)) height=$((HEIGHT + 24))
  # Give the window a moment to paint after it is mapped.
  sleep 1
  import -window root -crop "${width}x${height}+${x}+${y}" +repage "$out/$file"
  echo "wrote $out/$file"
}

# The main window: no settings file, so no notice.
rm -f "$work/app/配置.ini"
start_app
main=$(wait_window "") || wine_env_fail "the main window did not appear"
shoot "$main" win32-main-window

# The password prompt, opened by a click on 加密 (the client area starts
# below Wine's own caption; the button's middle is well inside it).
eval "$(xdotool getwindowgeometry --shell "$main" | grep -E '^(X|Y)=')"
xdotool mousemove $((X + $(scaled 3) + $(scaled 56))) $((Y + $(scaled 22) + $(scaled 32))) click 1
prompt=$(wait_window "加密框") || wine_env_fail "the prompt did not appear"
shoot "$prompt" win32-prompt

# The progress window, over a long command on a big file (sparse, though its
# rewritten copy takes room until the program is stopped). The password, then
# the file's full path in the file dialog.
mkdir -p "$work/files"
truncate -s 8G "$work/files/video.mp4"
xdotool type --delay 20 abc
xdotool key Return
sleep 1
xdotool type --delay 10 "$(winepath -w "$work/files/video.mp4")"
xdotool key Return
progress=$(wait_window "正在加密") || wine_env_fail "the progress window did not appear"
# Long enough up for the line under the bar (2 s, then its next look). The
# command would end before shoot's pause is over: the program is held still,
# its windows painted, while the picture is taken.
sleep 3
app_pid=$(xdotool getwindowpid "$progress")
kill -STOP "$app_pid"
shoot "$progress" win32-progress
kill -CONT "$app_pid"
stop_app

# The start-up notice, from 是 in the settings file beside the program.
printf '[\xbf\xaa\xc6\xf4]\r\n\xca\xc7\xb7\xf1\xb5\xaf\xb3\xf6\xd0\xc5\xcf\xa2\xbf\xf2=\xca\xc7\r\n' \
  >"$work/app/配置.ini"
start_app
notice=$(wait_window "信息：") || wine_env_fail "the notice did not appear"
shoot "$notice" win32-notice
stop_app

# Shared by the scripts that run our Windows programs under Wine: a fresh
# private prefix, Chinese fonts, and a private virtual display.
# Source it; it defines functions only.

export WINEDEBUG=-all
# Keeps the first start from offering to install Mono and Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml="

wine_env_xvfb_pid=""

wine_env_fail() {
  echo "wine_env: $*" >&2
  exit 1
}

wine_env_require_tools() {
  local tool
  for tool in wine wineboot wineserver winepath Xvfb iconv; do
    command -v "$tool" >/dev/null || wine_env_fail "missing $tool"
  done
}

# The CJK face names that Windows programs and Wine's own dialogs ask for, all
# served by the one CJK font installed, so that Chinese text renders.
wine_env_font_reg() {
  local face
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for face in "SimSun" "NSimSun" "宋体" "新宋体" "SimHei" "黑体" "Microsoft YaHei" "微软雅黑" \
    "MS Shell Dlg" "MS Shell Dlg 2"; do
    printf '"%s"="WenQuanYi Micro Hei"\r\n' "$face"
  done
  # There is no window manager: Wine draws the frame and caption itself (so
  # the title bar shows in screenshots), and does not wait for one to
  # acknowledge each window that it hides.
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n'
  printf '"Decorated"="N"\r\n'
  printf '"Managed"="N"\r\n'
  # The system DPI, when one other than 96 is asked for.
  if [[ -n "${1:-}" ]]; then
    printf '\r\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n'
    printf '"LogPixels"=dword:%08x\r\n' "$1"
  fi
}

# wine_env_prepare_prefix DIR [DPI]: makes DIR a new, fully booted Wine
# prefix, at the system DPI given (96 when none is).
wine_env_prepare_prefix() {
  local prefix=$1
  local dpi=${2:-}
  wine_env_require_tools
  rm -rf "$prefix"
  mkdir -p "$(dirname "$prefix")"
  export WINEPREFIX=$prefix
  (unset DISPLAY && timeout 180 wineboot -i) >/dev/null 2>&1 || wine_env_fail "wineboot failed"
  timeout 120 wineserver -w || wine_env_fail "the prefix did not settle"
  # Wine draws the caption buttons with Marlett, which Debian's Wine does not
  # load from its own font folder; without it they show as letters.
  local marlett=/usr/share/wine/fonts/marlett.ttf
  if [[ -f "$marlett" ]]; then
    cp "$marlett" "$prefix/drive_c/windows/Fonts/"
  fi
  local reg="$prefix/byteshift-fonts.reg"
  # regedit reads a version 5 file as UTF-16LE with a byte-order mark.
  { printf '\xff\xfe' && wine_env_font_reg "$dpi" | iconv -f UTF-8 -t UTF-16LE; } >"$reg"
  (unset DISPLAY && wine regedit /S "$(winepath -w "$reg")") >/dev/null 2>&1 ||
    wine_env_fail "regedit failed"
  timeout 120 wineserver -w || wine_env_fail "the prefix did not settle"
}

# wine_env_start_xvfb DIR: starts a private X server at 1024x768 and exports
# DISPLAY. The display number is picked by the server itself, so runs in
# parallel do not collide.
wine_env_start_xvfb() {
  local dir=$1
  local number_file="$dir/xvfb-display"
  rm -f "$number_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$number_file" \
    >"$dir/xvfb.log" 2>&1 &
  wine_env_xvfb_pid=$!
  local tries=0
  while [[ ! -s "$number_file" ]]; do
    ((tries++ < 100)) || wine_env_fail "Xvfb did not start"
    kill -0 "$wine_env_xvfb_pid" 2>/dev/null || wine_env_fail "Xvfb exited"
    sleep 0.1
  done
  export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
}

# Ends what the helpers above started: the prefix's Wine processes and Xvfb.
wine_env_cleanup() {
  if [[ -n "${WINEPREFIX:-}" ]]; then
    timeout 20 wineserver -k >/dev/null 2>&1 || true
  fi
  if [[ -n "$wine_env_xvfb_pid" ]]; then
    kill "$wine_env_xvfb_pid" 2>/dev/null || true
    wait "$wine_env_xvfb_pid" 2>/dev/null || true
    wine_env_xvfb_pid=""
  fi
}

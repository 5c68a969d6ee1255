#!/usr/bin/env bash
# Builds the Linux package, unpacks it into a folder whose name has Chinese
# characters and spaces, and runs the unpacked program on a private X server
# (xdotool clicks as a user would): its window shows the icon and the
# application's class, the desktop entry is the one it names for a dock's
# progress bar, each click on 关闭启动信息框 leaves the matching
# 配置.ini beside the program, and a close request ends it with status 0.
# Then it copies the program into a new account's ~/.local as the README
# says and starts it through the copied desktop entry's Exec line, with the
# PATH that the account's next login has.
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
package_expect_launcher_entry "$root/bin/byteshift" "$root/share/applications"

# shellcheck source=x11_program.sh
source "$here/x11_program.sh"
cleanup() {
  x11_stop
  wine_env_cleanup
}
trap cleanup EXIT
wine_env_start_xvfb "$work"

# Started from another folder: the program must still write beside itself.
x11_start "$work" "$work/program.log" env QT_QPA_PLATFORM=xcb "$root/bin/byteshift"
x11_wait_for_main_window
x11_expect_toggles "$root/bin/配置.ini"
x11_close
package_expect_files "$root/bin" byteshift 配置.ini

# The README's steps in a new Debian account, whose ~/.profile comes from
# /etc/skel: unpack, copy bin and share into ~/.local, log in again.
home="$work/新 用户"
rm -rf "$home"
mkdir -p "$home"
cp /etc/skel/.profile "$home/" || package_fail "no /etc/skel/.profile to start an account with"
(cd "$home" && HOME=$home bash -euc '
  tar -xzf "$1"
  mkdir -p ~/.local
  cp -r "$2/bin" "$2/share" ~/.local/
  rm -r "$2"' readme "$archive" "$name") || package_fail "the README's copy step failed"
# A login's PATH: login.defs' default, then what ~/.profile adds.
login_path=$(env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games \
  bash -c '. "$HOME/.profile" >/dev/null 2>&1; printf "%s" "$PATH"')
entry="$home/.local/share/applications/byteshift.desktop"
package_expect_launcher_entry "$home/.local/bin/byteshift" "$home/.local/share/applications"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[[ -n "$exec_line" ]] || package_fail "the copied desktop entry has no Exec line"
# A launcher runs the Exec line as a command, split at spaces, in the home folder.
read -r -a exec_words <<<"$exec_line"
x11_start "$home" "$work/launched.log" env -i HOME="$home" PATH="$login_path" \
  DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb "${exec_words[@]}"
x11_wait_for_main_window
x11_expect_toggles "$home/.local/bin/配置.ini"
x11_close
echo "package smoke: $name unpacked into \"${unpacked##*/}\", toggled, closed;" \
  "copied into ~/.local as the README says and started by Exec=$exec_line, toggled, closed"

#!/usr/bin/env bash
# Builds the .deb and checks what apt and dpkg read of it: the control fields
# (dependencies that bring Qt 6 Widgets and D-Bus, Qt's Chinese texts and a
# Chinese font) and the files with their owners and modes, the desktop entry
# the one the program names for a dock's progress bar. Then runs its program,
# unpacked as dpkg lays it out, on a private X server for a user with a new
# home folder: Qt's own texts are Chinese, and each click on 关闭启动信息框
# writes ~/.config/byteshift/配置.ini, or $XDG_CONFIG_HOME/byteshift/配置.ini
# when that is set, and never anything beside the program.
#
# This runs on the build machine itself, against the libraries installed
# here; package_deb_root installs the .deb with apt into a new Debian root.
#
# Usage: deb_package.sh CPACK BUILD_DIR VERSION WORK_DIR
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=package_checks.sh
source "$here/package_checks.sh"
# For its private Xvfb.
# shellcheck source=../../tests/win32/e2e/wine_env.sh
source "$here/../../tests/win32/e2e/wine_env.sh"
# shellcheck source=x11_program.sh
source "$here/x11_program.sh"

(($# == 4)) || package_fail "usage: deb_package.sh CPACK BUILD_DIR VERSION WORK_DIR"
cpack=$1
build=$2
version=$3
work=$4
for tool in dpkg dpkg-deb xdotool xprop python3 Xvfb; do
  command -v "$tool" >/dev/null || package_fail "missing $tool"
done
mkdir -p "$work"
work=$(cd "$work" && pwd)
architecture=$(dpkg --print-architecture)
deb=$(package_build_deb "$cpack" "$build" "byteshift_${version}_${architecture}.deb" "$work/out")

field() { dpkg-deb --field "$deb" "$1"; }
expect_field() {
  [[ "$(field "$1")" == "$2" ]] || package_fail "the .deb's $1 is \"$(field "$1")\", not \"$2\""
}
expect_field Package byteshift
expect_field Version "$version"
expect_field Architecture "$architecture"
[[ -n "$(field Maintainer)" ]] || package_fail "the .deb names no maintainer"
[[ -n "$(field Description)" ]] || package_fail "the .deb has no description"

depends=$(field Depends)
dependencies=$(sed 's/, */\n/g' <<<"$depends")
expect_dependency() {
  grep -qxE "$1" <<<"$dependencies" || package_fail "Depends has no $2: $depends"
}
expect_dependency 'libqt6widgets6( \(>= 6\.[0-9.]+\))?' "Qt 6 Widgets"
expect_dependency 'libqt6dbus6( \(>= 6\.[0-9.]+\))?' "Qt 6 D-Bus (the dock's progress bar)"
expect_dependency 'qt6-translations-l10n' "Qt's Chinese translations"
expect_dependency 'fonts-wqy-microhei \| fonts-noto-cjk' "a Chinese font"

# Every file, with its mode and owner; folders are dpkg's to make.
actual=$(dpkg-deb --contents "$deb" | awk '$1 ~ /^-/ { print $1, $2, $6 }' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<'EOF'
-rwxr-xr-x root/root ./usr/bin/byteshift
-rw-r--r-- root/root ./usr/share/applications/byteshift.desktop
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/byteshift.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/byteshift.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/byteshift.png
-rw-r--r-- root/root ./usr/share/doc/byteshift/使用说明.txt
EOF
)
[[ "$actual" == "$expected" ]] ||
  package_fail "the .deb holds"$'\n'"$actual"$'\n'"instead of"$'\n'"$expected"

unpacked="$work/解包后 的 deb"
rm -rf "$unpacked"
dpkg-deb --extract "$deb" "$unpacked"
desktop="$unpacked/usr/share/applications/byteshift.desktop"
for line in '[Desktop Entry]' 'Type=Application' 'Exec=byteshift' 'Icon=byteshift' \
  'StartupWMClass=byteshift'; do
  grep -qxF "$line" "$desktop" || package_fail "the desktop entry has no line $line"
done
# From the applications menu, Exec=byteshift finds the program on PATH.
[[ -x "$unpacked/usr/bin/byteshift" ]] || package_fail "usr/bin/byteshift is not executable"
package_expect_launcher_entry "$unpacked/usr/bin/byteshift" "$unpacked/usr/share/applications"

cleanup() {
  x11_stop
  wine_env_cleanup
}
trap cleanup EXIT
wine_env_start_xvfb "$work"

# run_for_new_user HOME [NAME=VALUE...]: the program, for a user whose home
# folder holds nothing yet, from the home folder as a launcher starts it.
run_for_new_user() {
  local home=$1
  shift
  rm -rf "$home"
  mkdir -p "$home"
  x11_start "$home" "$work/program.log" env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" \
    QT_QPA_PLATFORM=xcb "$@" "$unpacked/usr/bin/byteshift"
  x11_wait_for_main_window
}

# The settings folders the program makes are the user's alone.
expect_private_folders() {
  local folder
  for folder in "$@"; do
    [[ "$(stat -c %a "$folder")" == 700 ]] ||
      package_fail "$folder has mode $(stat -c %a "$folder"), not 700"
  done
}

home="$work/用户 一"
run_for_new_user "$home"
x11_expect_chinese_file_dialog
x11_expect_toggles "$home/.config/byteshift/配置.ini"
x11_close
package_expect_files "$home/.config" byteshift/配置.ini
expect_private_folders "$home/.config" "$home/.config/byteshift"
package_expect_files "$unpacked/usr/bin" byteshift

home="$work/用户 二"
config="$work/设置 目录"
rm -rf "$config"
run_for_new_user "$home" XDG_CONFIG_HOME="$config"
x11_expect_toggles "$config/byteshift/配置.ini"
x11_close
package_expect_files "$config" byteshift/配置.ini
[[ ! -e "$home/.config" ]] || package_fail "the program made ~/.config although XDG_CONFIG_HOME is set"
package_expect_files "$unpacked/usr/bin" byteshift

echo "package deb (control fields, files, and the program unpacked on this machine):" \
  "${deb##*/} depends on $depends; Qt's texts in Chinese; settings in ~/.config/byteshift" \
  "and in \$XDG_CONFIG_HOME/byteshift, none beside the program"

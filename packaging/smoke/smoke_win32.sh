#!/usr/bin/env bash
# Builds the Windows package, unpacks it into a folder whose name has Chinese
# characters and spaces, and runs the unpacked byteshift.exe there under Wine
# (a fresh prefix, a private X server): the driver starts it, clicks
# 关闭启动信息框 twice, checks the 配置.ini beside it after each click, and
# closes it.
#
# Usage: smoke_win32.sh CPACK BUILD_DIR PACKAGE_NAME DRIVER_EXE WORK_DIR
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=package_checks.sh
source "$here/package_checks.sh"
# shellcheck source=../../tests/win32/e2e/wine_env.sh
source "$here/../../tests/win32/e2e/wine_env.sh"

(($# == 5)) || package_fail "usage: smoke_win32.sh CPACK BUILD_DIR PACKAGE_NAME DRIVER_EXE WORK_DIR"
cpack=$1
build=$2
name=$3
driver=$4
work=$5
[[ -f "$driver" ]] || package_fail "no driver at $driver"
mkdir -p "$work"
work=$(cd "$work" && pwd)

archive=$(package_build "$cpack" "$build" "$name" "$work/out")
python3 "$here/../windows_zip_names.py" --check "$archive" ||
  package_fail "Windows 7 would not show the zip's Chinese file names"
unpacked="$work/解压后 的 文件夹"
package_unpack "$archive" "$unpacked"
root="$unpacked/$name"
package_expect_files "$root" byteshift.exe 使用说明.txt
package_expect_notepad_text "$root/使用说明.txt"

trap wine_env_cleanup EXIT
wine_env_prepare_prefix "$work/wineprefix"
wine_env_start_xvfb "$work"

# C.UTF-8, the one locale every system has: Wine stores the Chinese names as
# UTF-8 whatever the system code page is.
LANG=C.UTF-8 LC_ALL=C.UTF-8 timeout 300 wine "$driver" "$(winepath -w "$root/byteshift.exe")" ||
  package_fail "the driver failed in \"$root\""
# The driver's last click turned the notice off.
cmp -s <(package_settings_bytes off) "$root/配置.ini" ||
  package_fail "配置.ini beside byteshift.exe does not turn the notice off"
package_expect_files "$root" byteshift.exe 使用说明.txt 配置.ini
echo "package smoke: $name unpacked into \"${unpacked##*/}\", toggled, closed"

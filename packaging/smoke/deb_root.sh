#!/usr/bin/env bash
# Installs the .deb with apt into a new Debian 12 root (debootstrap
# minbase), as a user on a fresh system would, and starts it there from its
# desktop entry on a private X server: apt must bring everything it needs
# from the .deb's dependencies alone (no recommended packages), Qt's own
# texts must come out in Chinese, fontconfig must know a Chinese font, and
# each click on 关闭启动信息框 must write ~/.config/byteshift/配置.ini of the
# user who runs it, nowhere else.
#
# The minbase root is made once and kept in CACHE_DIR with apt's downloads;
# each run starts from a copy of it. Where no root can be made (not root,
# no debootstrap, no mount namespace, no network) the test says so and
# exits 77, which CTest reports as skipped; package_deb still checks the
# .deb's control fields and files.
#
# Usage: deb_root.sh CPACK BUILD_DIR VERSION WORK_DIR CACHE_DIR
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=package_checks.sh
source "$here/package_checks.sh"
# For its private Xvfb.
# shellcheck source=../../tests/win32/e2e/wine_env.sh
source "$here/../../tests/win32/e2e/wine_env.sh"
# shellcheck source=x11_program.sh
source "$here/x11_program.sh"

(($# == 5)) || package_fail "usage: deb_root.sh CPACK BUILD_DIR VERSION WORK_DIR CACHE_DIR"
cpack=$1
build=$2
version=$3
work=$4
cache=$5
began=$SECONDS

skip() {
  echo "package deb root: SKIPPED, the .deb was not installed into a new Debian root: $*"
  echo "package deb root: only package_deb's checks of the control fields and files ran"
  exit 77
}
((EUID == 0)) || skip "debootstrap and chroot need root"
for tool in debootstrap chroot unshare mount; do
  command -v "$tool" >/dev/null || skip "no $tool (scripts/packages.sh installs debootstrap)"
done
unshare --mount --propagation private true 2>/dev/null || skip "no rights to make a mount namespace"
for tool in dpkg dpkg-deb xdotool xprop python3 Xvfb; do
  command -v "$tool" >/dev/null || package_fail "missing $tool"
done
mkdir -p "$work" "$cache"
work=$(cd "$work" && pwd)
cache=$(cd "$cache" && pwd)
architecture=$(dpkg --print-architecture)
deb=$(package_build_deb "$cpack" "$build" "byteshift_${version}_${architecture}.deb" "$work/out")

# The Debian mirror this machine's apt uses; none: debootstrap's own default.
host_mirror() {
  {
    awk '$1 == "URIs:" { print $2 }' /etc/apt/sources.list.d/*.sources 2>/dev/null
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { print $i; break } }' \
      /etc/apt/sources.list 2>/dev/null
  } | grep -v -- '-security' | head -n 1 || true
}

pristine="$cache/bookworm-minbase"
made_root="cached"
if [[ ! -d "$pristine" ]]; then
  rm -rf "$pristine.partial"
  mirror=$(host_mirror)
  echo "package deb root: debootstrap --variant=minbase bookworm ${mirror:-(its default mirror)}"
  # shellcheck disable=SC2086
  if ! timeout 300 debootstrap --variant=minbase bookworm "$pristine.partial" $mirror \
    >"$cache/debootstrap.log" 2>&1; then
    tail -n 5 "$cache/debootstrap.log"
    rm -rf "$pristine.partial"
    skip "debootstrap failed (no network or no mirror?); its log is $cache/debootstrap.log"
  fi
  rm -f "$pristine.partial"/var/cache/apt/archives/*.deb
  mv "$pristine.partial" "$pristine"
  made_root="made in $((SECONDS - began)) s"
fi

root="$work/root"
rm -rf "$root"
cp -a "$pristine" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$root/tmp/"
apt_archives="$cache/apt-archives"
mkdir -p "$apt_archives/partial"
# in_root USER COMMAND...: bounded, so that a stuck download cannot hang the test.
in_root() {
  timeout 300 unshare --mount --propagation private bash "$here/in_root.sh" "$root" "$apt_archives" "$@"
}

# apt_install LOG: as a user would, but without recommended packages, so
# that the dependencies alone must bring everything.
apt_install() {
  in_root "" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "/tmp/${deb##*/}" >"$1" 2>&1
}
# A download that fails is no fault of the package, but the test cannot go on.
download_failed() { grep -qE '^(E: Failed to fetch|E: Unable to fetch|Err:)' "$1"; }
install_failed() {
  tail -n 20 "$1"
  package_fail "apt-get install ./${deb##*/} failed in a new Debian 12 root; its log is $1"
}
installing=$SECONDS
apt_log="$work/apt.log"
if ! apt_install "$apt_log"; then
  download_failed "$apt_log" || install_failed "$apt_log"
  # The cached root's package lists may name versions the mirror has dropped.
  in_root "" apt-get update -q >"$work/apt-update.log" 2>&1 ||
    skip "apt-get update failed (no network?); its log is $work/apt-update.log"
  if ! apt_install "$apt_log"; then
    download_failed "$apt_log" && skip "apt could not download the dependencies; its log is $apt_log"
    install_failed "$apt_log"
  fi
fi
installed_in=$((SECONDS - installing))
[[ "$(in_root "" dpkg-query -W -f='${Status}' byteshift)" == "install ok installed" ]] ||
  package_fail "dpkg does not list byteshift as installed"
fonts=$(in_root "" fc-list :lang=zh family)
[[ -n "$fonts" ]] || package_fail "fontconfig knows no Chinese font in the new root"

cleanup() {
  x11_stop
  wine_env_cleanup
}
trap cleanup EXIT
wine_env_start_xvfb "$work"

# A user of the new system starts it from the applications menu: the
# desktop entry's Exec line with a login's PATH, in the home folder.
in_root "" useradd --create-home --shell /bin/bash tester
ids="$(in_root "" id -u tester):$(in_root "" id -g tester)"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/byteshift.desktop")
package_expect_launcher_entry "$root/usr/bin/byteshift" "$root/usr/share/applications"
read -r -a exec_words <<<"$exec_line"
x11_start "$work" "$work/program.log" unshare --mount --propagation private \
  bash "$here/in_root.sh" "$root" "$apt_archives" "$ids" \
  env -i -C /home/tester HOME=/home/tester PATH=/usr/local/bin:/usr/bin:/bin:/usr/games \
  DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb "${exec_words[@]}"
x11_wait_for_main_window
x11_expect_chinese_file_dialog
settings="$root/home/tester/.config/byteshift/配置.ini"
x11_expect_toggles "$settings"
x11_close

[[ "$(stat -c %u:%g "$settings")" == "$ids" ]] || package_fail "配置.ini is not the user's own"
[[ "$(stat -c %a "$root/home/tester/.config/byteshift")" == 700 ]] ||
  package_fail "the user's .config/byteshift is not private to the user"
others=$(find "$root" -xdev -name '配置.ini' ! -path "$settings")
[[ -z "$others" ]] || package_fail "the program wrote other settings files: $others"

rm -rf "$root"
echo "package deb root: apt-get install ./${deb##*/} in a new Debian 12 minbase root" \
  "(root $made_root, install $installed_in s, $((SECONDS - began)) s in all);" \
  "started from its desktop entry: Qt's texts in Chinese, font $(head -n 1 <<<"$fonts")," \
  "settings in ~/.config/byteshift"

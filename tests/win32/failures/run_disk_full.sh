#!/usr/bin/env bash
# Runs the full-drive cases on a Wine drive that is a small tmpfs.
# Usage: run_disk_full.sh WINE TEST_PROGRAM WORK_DIR   (WINEPREFIX set)
#
# Root mounts the tmpfs where every process sees it, since Wine's server,
# which may be shared with other tests, opens the files. Anyone else mounts
# it inside a user and mount namespace and runs Wine there; the different
# user ID there gives that Wine a server of its own. Where neither can
# mount, the cases are reported as skipped (exit 77), never as passed.
set -euo pipefail

wine=$1
program=$2
work=$3
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"

skip() {
  echo "win32_failures_disk_full: SKIPPED: $*"
  exit 77
}

if [[ $(id -u) -ne 0 && -z ${BYTESHIFT_IN_NAMESPACE:-} ]]; then
  command -v unshare >/dev/null || skip "not root, and no unshare to mount a tmpfs with"
  unshare -rm true 2>/dev/null || skip "not root, and user namespaces are not allowed here"
  BYTESHIFT_IN_NAMESPACE=1 exec unshare -rm bash "$0" "$@"
fi

mount_point=$work/mnt
mkdir -p "$mount_point"
# A run that was killed may have left its tmpfs mounted.
if mountpoint -q "$mount_point"; then
  umount "$mount_point"
fi
mount -t tmpfs -o size=8m,mode=0777 byteshift-small-drive "$mount_point" 2>/dev/null ||
  skip "cannot mount a tmpfs here"

link=""
cleanup() {
  [[ -n $link ]] && rm -f "$link"
  umount "$mount_point" 2>/dev/null || true
}
trap cleanup EXIT

for letter in q r s t u v w x y; do
  candidate=$WINEPREFIX/dosdevices/$letter:
  if [[ ! -e $candidate && ! -L $candidate ]]; then
    link=$candidate
    break
  fi
done
[[ -n $link ]] || skip "no free drive letter in the prefix"
ln -s "$mount_point" "$link"
drive=$(basename "$link" | tr '[:lower:]' '[:upper:]')

echo "win32_failures_disk_full: drive $drive is an 8 MiB tmpfs"
BYTESHIFT_SMALL_DRIVE="$drive\\" "$wine" "$program" --gtest_filter='DiskFull.*'
if [[ -n ${BYTESHIFT_IN_NAMESPACE:-} ]]; then
  # The namespace's own server goes when its last client has.
  wineserver -w
fi

#!/usr/bin/env bash
# Runs a command inside a Debian root with /proc, /dev and a download cache
# for apt mounted there. Meant to run under `unshare --mount --propagation
# private`, so that the mounts are this command's alone and end with it.
#
# Usage: in_root.sh ROOT APT_ARCHIVES USER COMMAND...
#        USER is UID:GID, or "" for root.
set -euo pipefail

root=$1
archives=$2
user=$3
shift 3
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind "$archives" "$root/var/cache/apt/archives"
if [[ -n "$user" ]]; then
  exec chroot --userspec="$user" "$root" "$@"
fi
exec chroot "$root" "$@"

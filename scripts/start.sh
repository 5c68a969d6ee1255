#!/usr/bin/env bash
# Installs what is missing, builds the Linux program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

# shellcheck disable=SC2086
byteshift_ensure_packages $BYTESHIFT_RUN_PACKAGES
cmake --preset linux -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset linux
exec build/linux/byteshift

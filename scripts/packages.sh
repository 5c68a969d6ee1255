# Installs the Debian packages that are missing, and nothing when all are
# present. Sourced by the other scripts.

byteshift_sudo() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Prints the packages of the list that are not installed.
byteshift_missing_packages() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
      printf '%s\n' "$package"
    fi
  done
}

# Usage: byteshift_ensure_packages PACKAGE...  (NAME:i386 enables i386 first)
byteshift_ensure_packages() {
  local missing
  missing=$(byteshift_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if printf '%s\n' "$missing" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "byteshift: enabling the i386 architecture for 32-bit Wine"
    byteshift_sudo dpkg --add-architecture i386
  fi
  echo "byteshift: installing missing Debian packages:" $missing
  byteshift_sudo apt-get update -q
  # shellcheck disable=SC2086
  byteshift_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
}

# What building and running the Linux program needs: compiler and build
# tools, Qt 6 Widgets, Qt's Chinese translations and a Chinese font.
BYTESHIFT_RUN_PACKAGES="cmake ninja-build g++ qt6-base-dev qt6-translations-l10n fonts-wqy-microhei"

# What the tests add: GoogleTest, Google Benchmark, clang-format, the mingw-w64 i686 cross
# compiler, 32-bit Wine and a virtual X server for the Windows tests, clang with its
# libFuzzer runtime for the fuzz build, and valgrind for the memcheck run.
BYTESHIFT_TEST_PACKAGES="$BYTESHIFT_RUN_PACKAGES googletest libgtest-dev libbenchmark-dev clang-format \
g++-mingw-w64-i686 wine wine32:i386 wine64 xvfb xauth clang libclang-rt-14-dev valgrind"

# Wine's own fonts, without which Wine draws the caption buttons as the
# letters "0 1 r"; and for the package smoke test on Linux, xdotool to click
# the unpacked program, xprop (x11-utils) to read its window's class and icon,
# and python3 to ask its window to close and to store the Windows zip's
# Chinese file names in GBK.
BYTESHIFT_TEST_PACKAGES="$BYTESHIFT_TEST_PACKAGES fonts-wine xdotool x11-utils python3"

# For the batch-drop test, whose drag source is an X client of its own that
# speaks XDND to the program: libxcb's headers (qt6-base-dev brings them too).
BYTESHIFT_TEST_PACKAGES="$BYTESHIFT_TEST_PACKAGES libxcb1-dev"

# For the accessibility test, which reads the windows as a screen reader does:
# dbus for a session bus of its own (dbus-run-session), at-spi2-core for the
# accessibility bus on it, and python3-pyatspi to walk the tree. The
# taskbar-progress test listens as a dock on such a bus of its own too.
BYTESHIFT_TEST_PACKAGES="$BYTESHIFT_TEST_PACKAGES dbus at-spi2-core python3-pyatspi"

# For the .deb: dpkg-dev's dpkg-shlibdeps names the libraries it depends on,
# file tells CPack which packaged files are programs to ask it about, and
# debootstrap makes the new Debian root that its test installs it into.
BYTESHIFT_TEST_PACKAGES="$BYTESHIFT_TEST_PACKAGES dpkg-dev file debootstrap"

# For the USB-stick kill test, which makes an exFAT and an NTFS image and
# mounts them with FUSE, as a desktop mounts a stick: exfatprogs makes the
# exFAT one, exfat-fuse mounts it, ntfs-3g makes and mounts the NTFS one.
BYTESHIFT_TEST_PACKAGES="$BYTESHIFT_TEST_PACKAGES exfatprogs exfat-fuse ntfs-3g"

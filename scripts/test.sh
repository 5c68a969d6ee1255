#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the
# format check, the Linux build, the sanitizer build and the Windows build
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

# shellcheck disable=SC2086
byteshift_ensure_packages $BYTESHIFT_TEST_PACKAGES

# The tests name files in Chinese, which a locale without UTF-8 (a fresh
# minimal system sets none) cannot pass to the archivers and to Wine.
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then
  export LC_ALL=C.UTF-8
fi

jobs=$(nproc)
passed=0
failed=0
times=()
step() {
  local name=$1 began=$SECONDS outcome=passed
  shift
  echo "== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    outcome=FAILED
    echo "== $name FAILED"
  fi
  times+=("$(printf '%-12s %-7s %4d s' "$name" "$outcome" $((SECONDS - began)))")
}

# Every case that skipped itself, with the reason it gave: a case that could
# not run on this machine must never pass for one that did.
report_skipped() {
  local log="build/$1/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  awk '/^\[  SKIPPED \] [^0-9]/ && / ms\)$/ { sub(/ \([0-9]+ ms\)$/, ""); print "skipped: " substr($0, 14) ": " reason }
       /: SKIPPED, / { print "skipped: " $0 }
       !/^\[/ && NF { reason = $0 }' "$log" | sort -u
}

# The sources to check: git's list in a checkout, otherwise (no git, or an
# unpacked source archive) every source file outside the build folders.
source_files() {
  if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z '*.h' '*.cpp'
  else
    find . \( -path ./build -o -name '.?*' \) -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0
  fi
}

format_check() {
  source_files | xargs -0 clang-format --dry-run --Werror
}

build_and_test() {
  local preset=$1
  shift
  cmake --preset "$preset" -DBUILD_TESTING=ON "$@" >/dev/null &&
    cmake --build --preset "$preset" -j "$jobs" &&
    ctest --test-dir "build/$preset" --output-on-failure -j "$jobs"
  local status=$?
  report_skipped "$preset"
  return $status
}

# The fuzz build compiles only its own target; its one test is a bounded pass.
fuzz_pass() {
  cmake --preset fuzz >/dev/null &&
    cmake --build --preset fuzz -j "$jobs" &&
    ctest --test-dir build/fuzz --output-on-failure &&
    grep -h "^stat::number_of_executed_units" build/fuzz/Testing/Temporary/LastTest.log
}

step "format" format_check
# The benchmarks are built here, so they keep compiling, but not run.
step "linux" build_and_test linux -DBYTESHIFT_BENCHMARKS=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 step "linux-asan" build_and_test linux-asan
step "win32" build_and_test win32
step "fuzz" fuzz_pass

echo "== step times"
printf '%s\n' "${times[@]}"
echo "steps: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

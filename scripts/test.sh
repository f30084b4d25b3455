#!/usr/bin/env bash
# Installs what Belvane needs, builds it and runs every test; then runs them
# all once more under the sanitizers (see below).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" "$@")

# Every test program again under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, all three fatal, the runs of the real belvane
# program included. Stacks are unwound in full so that a leak shows who made
# it, and so that the suppressions (libraries' own, each with its reason) can
# tell it apart; only a belvane that a test stops while it broadcasts, and
# which therefore never reaches its leak check, keeps cheap ones.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBELVANE_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize &&
  ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
  LSAN_OPTIONS="suppressions=$PWD/../tests/sanitizer/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs" "$@")

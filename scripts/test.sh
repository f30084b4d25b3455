#!/usr/bin/env bash
# Installs what Belvane needs, builds it and runs every test; then runs the
# tests that need no sound server once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" "$@")

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBELVANE_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs" --target test_program_table test_settings_file \
  test_table_storage test_scheduler test_no_broadcast_day test_m3u_playlist \
  test_arrangement_tables test_recording_files
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j"$jobs" \
  -R 'test_(program_table|settings_file|table_storage|scheduler|no_broadcast_day|m3u_playlist|arrangement_tables|recording_files)$')

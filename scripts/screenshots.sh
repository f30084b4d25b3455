#!/usr/bin/env bash
# Renders every window into DIR, one PNG per window named after it (a window
# shown in a second state, such as the main window while the alarm sounds,
# gets a second name).
# BUILD_DIR (default build) and JOBS (default: every core) choose where and
# how widely the tool is built.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/screenshots.sh DIR" >&2; exit 2; }
out=$(realpath -m "$1")
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target belvane_screenshots
QT_QPA_PLATFORM=offscreen "$build"/belvane_screenshots "$out"
ls "$out"

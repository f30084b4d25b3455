#!/usr/bin/env bash
# Renders every window into DIR, one PNG per window named after it.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/screenshots.sh DIR" >&2; exit 2; }
out=$(realpath -m "$1")
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target belvane_screenshots
QT_QPA_PLATFORM=offscreen build/belvane_screenshots "$out"
ls "$out"

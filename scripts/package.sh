#!/usr/bin/env bash
# Builds the Debian package of Belvane into build-package/: belvane_<version>_<arch>.deb.
# Install it with: apt install ./build-package/belvane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBELVANE_BUILD_TESTS=OFF >/dev/null
cmake --build build-package -j"$(nproc)" --target belvane
(cd build-package && cpack -G DEB >/dev/null)
ls build-package/belvane_*.deb

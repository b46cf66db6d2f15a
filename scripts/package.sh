#!/usr/bin/env bash
# Builds the Debian package with CPack and prints the path of xdsltm_<version>_<arch>.deb.
# Usage: scripts/package.sh [BUILD_DIR]   (default build-package: a Release build without tests;
# an existing build folder is packaged as it is configured)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-package}
"$root/scripts/install-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXDSLTM_TESTS=OFF -DXDSLTM_BENCH=OFF >/dev/null
fi
cmake --build "$build"
out="$build/package"
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log" >&2; exit 1; }
ls "$out"/xdsltm_*.deb

#!/usr/bin/env bash
# Builds the Debian package with CPack and prints the path of xdsltm_<version>_<arch>.deb.
# Usage: scripts/package.sh [BUILD_DIR]   (default build-package)
# The build is a Release build without tests, compiled and linked with Debian's hardening flags
# (those of dpkg-buildflags with hardening=+all: stack protector, _FORTIFY_SOURCE, full RELRO with
# BIND_NOW, PIE). It is reproducible: the source and build folders are mapped to fixed names in
# the binaries, and every time stamp is SOURCE_DATE_EPOCH, by default the date of the latest
# entry in packaging/changelog, so two builds of the same source give the same bytes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$root/build-package}" && cd "${1:-$root/build-package}" && pwd)
if grep -q '^XDSLTM_TESTS:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "package.sh: $build is a build with tests; the package needs a folder of its own" >&2
    exit 2
fi
"$root/scripts/install-deps.sh"
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$root/packaging/changelog" -STimestamp)}
export SOURCE_DATE_EPOCH

# dpkg-buildflags maps the folder it runs in (the source) to "."; the build folder gets a fixed
# name too. The package's binaries are stripped, so Debian's -g would only slow the build down.
flag() { (cd "$root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
cxxflags="$(flag CPPFLAGS) $(flag CXXFLAGS) -ffile-prefix-map=$build=build"
cxxflags=$(sed 's/\(^\| \)-g\( \|$\)/ /' <<<"$cxxflags")
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DXDSLTM_TESTS=OFF -DXDSLTM_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
    -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)" -DCMAKE_POSITION_INDEPENDENT_CODE=ON >/dev/null
cmake --build "$build"
out="$build/package"
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log" >&2; exit 1; }
ls "$out"/xdsltm_*.deb

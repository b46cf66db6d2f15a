#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need; asks for nothing
# when they are all there already. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(qt6-base-dev qt6-svg-dev fonts-liberation2 poppler-utils cmake ninja-build g++ clang lld libclang-rt-14-dev
          libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev pkg-config xvfb xauth clang-format
          dpkg-dev file desktop-file-utils appstream openbox libsqlite3-dev qt6-charts-dev libqt6opengl6-dev
          python3 man-db groff-base sqlite3 nlohmann-json3-dev prometheus-cpp-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root or install sudo" >&2; exit 1; }
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

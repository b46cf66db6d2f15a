#!/usr/bin/env bash
# Renders the main windows of xdsltm under a virtual X display into docs/screenshots/*.png:
# main_frame.png (just started), port_dialog.png (Connect), modem_init.png (handshake box),
# about.png, and the two live views physical_info.png and channel_bits.png. The simulated
# tester, when built, provides the port the dialog lists and the live values the views show.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default /tmp/build-gui)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-/tmp/build-gui}
out="$root/docs/screenshots"

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
ninja -C "$build" xdsltm_screenshots
mkdir -p "$out"

sim_pid=
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -x "$build/tools/sim/xdsltm-sim" ]; then
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    "$build/tools/sim/xdsltm-sim" >"$fifo" &
    sim_pid=$!
    read -r device <"$fifo"
    rm -f "$fifo"
    export XDSLTM_EXTRA_PORTS="$device"
fi

QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x720x24" "$build/src/app/xdsltm_screenshots" "$out"

#!/usr/bin/env bash
# Renders the main windows of xdsltm under a virtual X display with a small window manager (so
# that captions and frames show as a user sees them) into docs/screenshots/*.png: main_frame.png
# (just started), port_dialog.png (Connect), port_list.png (the list open), port_long_path.png
# (a long by-id path shown whole), modem_init.png
# (handshake box), connected.png (tester ready, link pane), about.png, exit_question.png, the
# two live views physical_info.png and channel_bits.png (channel_bits_large.png in a larger
# window, channel_bits_reference.png with a held reference and the cursor), the settings view settings.png (and settings_reading.png before the tester's settings
# came), upload.png (File read part way through), physical_info_old.png (its values after
# Disconnect), the record browser's two pages record_physical.png and record_channel.png, its
# comparison page record_compare.png, its print range dialog print_range.png, upload_lost.png (File read ended by a tester that hangs up),
# page 1 of a test report from
# xdsltm-cli report, report_page1.png (and report_verdict.png judged by an example qualification
# profile), the live view judged by it physical_info_qualified.png, the profile editor
# profile_editor.png, and the History view history.png. The simulated tester,
# when built, is the port to connect to (under a long by-id style name) and provides the live
# values and the settings the views show; a second one, whose line cycles through drops, feeds
# the History view (a minute of polls). The line history and the settings of the run go to its
# own temporary folder.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default /tmp/build-gui)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-/tmp/build-gui}
out="$root/docs/screenshots"

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja
fi
ninja -C "$build" xdsltm_screenshots xdsltm-cli
mkdir -p "$out"
command -v openbox >/dev/null || { echo "screenshots: openbox is missing (scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
sim_pid=
cycling_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    [ -n "$cycling_pid" ] && kill "$cycling_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
if [ -x "$build/tools/sim/xdsltm-sim" ]; then
    mkdir -p "$work/serial/by-id"
    link="$work/serial/by-id/usb-FTDI_FT232R_USB_UART_A5XK3RJT-if00-port0"
    "$build/tools/sim/xdsltm-sim" --link "$link" >"$work/sim.out" &
    sim_pid=$!
    cycling="$work/serial/by-id/usb-FTDI_FT232R_USB_UART_B7QW2MZC-if00-port0"
    "$build/tools/sim/xdsltm-sim" --link "$cycling" --line cycle --seed 4 >"$work/cycling.out" &
    cycling_pid=$!
    for _ in $(seq 50); do [ -e "$link" ] && [ -e "$cycling" ] && break; sleep 0.1; done
    export XDSLTM_EXTRA_PORTS="$link:$cycling"
    # The tour starts one more of its own, which hangs up during an upload.
    export XDSLTM_TOUR_SIM="$build/tools/sim/xdsltm-sim"
fi
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"

# Page 1 of a report as printed into a PDF file, at 100 dots per inch.
"$build/tools/cli/xdsltm-cli" report "$root/tests/records/data/sim_seed1_records.dsl" --record 3 \
    --pdf "$work/report.pdf"
pdftoppm -r 100 -f 1 -l 1 -singlefile -png "$work/report.pdf" "$out/report_page1"
echo "saved $out/report_page1.png"
# The same page judged by an example qualification profile: the verdict below the chart.
"$build/tools/cli/xdsltm-cli" report "$root/tests/records/data/sim_seed1_records.dsl" --record 3 \
    --pdf "$work/report_verdict.pdf" --profile "$root/res/profiles/adsl2plus-8m.json"
pdftoppm -r 100 -f 1 -l 1 -singlefile -png "$work/report_verdict.pdf" "$out/report_verdict"
echo "saved $out/report_verdict.png"

# The window manager runs for the length of the tour on the same display.
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x720x24" \
    bash -c 'openbox --sm-disable & wm=$!; sleep 1; "$0" "$1"; rc=$?; kill $wm; exit $rc' \
    "$build/tools/screenshots/xdsltm_screenshots" "$out"

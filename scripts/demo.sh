#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated tester at real line speed and the
# program ready to connect to it: choose Connect, then the port named below.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

runtime=${XDG_RUNTIME_DIR:-}
if [ -z "$runtime" ] || [ ! -d "$runtime" ]; then
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/xdsltm-demo.XXXXXX")
fi
port="$runtime/xdsltm-sim-tty"
"$root/build/tools/sim/xdsltm-sim" --pace --line cycle --link "$port" >/dev/null &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$port" ] && break; sleep 0.1; done
echo "Simulated tester on $port"

gui="$root/build/src/app/xdsltm"
if [ -x "$gui" ]; then
  export XDSLTM_EXTRA_PORTS="$port"
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No desktop session: starting the program under Xvfb (nothing will be visible)."
    xvfb-run -a "$gui"
  else
    "$gui"
  fi
else
  "$root/build/tools/cli/xdsltm-cli" stats --port "$port" --polls 3
fi

#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated tester at real line speed and the
# program ready to connect to it: choose Connect, then the port named below. The line history and
# the saved settings go into a temporary folder of the demo's own, removed at the end, so that the
# user's own stay untouched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"

demo=$(mktemp -d "${TMPDIR:-/tmp}/xdsltm-demo.XXXXXX")
sim=
cleanup() {
  if [ -n "$sim" ]; then
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
  fi
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
export XDG_DATA_HOME="$demo/data" XDG_CONFIG_HOME="$demo/config"
# The example qualification profiles, as an installed program finds them, for View > Qualification profile.
mkdir -p "$XDG_CONFIG_HOME/xdsltm/profiles"
cp "$root"/res/profiles/*.json "$XDG_CONFIG_HOME/xdsltm/profiles/"

port="$demo/tester"
"$root/build/tools/sim/xdsltm-sim" --pace --line cycle --link "$port" >"$demo/sim.out" &
sim=$!
# It makes the link, then prints the pseudo-terminal's path.
for _ in $(seq 50); do [ -s "$demo/sim.out" ] && break; sleep 0.1; done
if [ ! -s "$demo/sim.out" ]; then
  echo "demo.sh: the simulated tester did not start" >&2
  exit 1
fi

gui="$root/build/src/app/xdsltm"
cli="$root/build/tools/cli/xdsltm-cli"
echo "Simulated tester on $port ($(head -n 1 "$demo/sim.out"))."
if [ -x "$gui" ]; then
  echo "To connect: choose Connect, pick $port in the port dialog and press OK."
  export XDSLTM_EXTRA_PORTS="$port"
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No desktop session: starting the program under Xvfb (nothing will be visible)."
    xvfb-run -a "$gui"
  else
    "$gui"
  fi
else
  echo "To connect: $cli stats --port $port"
  "$cli" stats --port "$port" --polls 3
fi

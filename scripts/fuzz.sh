#!/usr/bin/env bash
# Long fuzz runs: builds the libFuzzer targets with clang (ASan and UBSan) in build-fuzz/ and runs
# each for MINUTES minutes, one after the other. The corpus each run grows is kept in
# build-fuzz/corpus/NAME (seeded from fuzz/corpus/), so later runs go on from it; an input that
# breaks a rule is saved in build-fuzz/artifacts/. Fails when any fuzzer found one.
#   scripts/fuzz.sh MINUTES [FUZZER...]     e.g. scripts/fuzz.sh 30 stats_parser
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:?usage: scripts/fuzz.sh MINUTES [FUZZER...]}
[[ "$minutes" =~ ^[0-9]+$ && "$minutes" -gt 0 ]] || { echo "fuzz.sh: MINUTES must be a whole number above 0" >&2; exit 2; }
shift
build="$root/build-fuzz"
CXX=clang++ "$root/scripts/build.sh" "$build" -DXDSLTM_FUZZ=ON -DXDSLTM_ASAN=ON -DXDSLTM_GUI=OFF \
  -DXDSLTM_TESTS=OFF -DXDSLTM_BENCH=OFF
mkdir -p "$build/artifacts"

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for fuzzer in "$build"/fuzz/*_fuzz; do names+=("$(basename "$fuzzer" _fuzz)"); done
fi
failed=0
for name in "${names[@]}"; do
  fuzzer="$build/fuzz/${name}_fuzz"
  [ -x "$fuzzer" ] || { echo "fuzz.sh: no fuzzer $name" >&2; exit 2; }
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="$root/fuzz/corpus/${name%%_*}"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/
  echo "== $name for $minutes min"
  if ! "$fuzzer" -max_total_time=$((minutes * 60)) -max_len=65536 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/${name}-" "$corpus" 2>&1 | tail -n 12; then
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "fuzz.sh: no rule broken" || { echo "fuzz.sh: see $build/artifacts" >&2; exit 1; }

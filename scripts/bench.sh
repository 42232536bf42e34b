#!/usr/bin/env bash
# Runs every benchmark and prints its table. Benchmarks never fail on a time.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shopt -s nullglob
# The C++ benchmarks are left out of the default build; build them now.
cmake --build "$build" --target quirelle_bench -j "$(nproc)" >/dev/null || echo "(C++ benchmarks did not build)"
# Window benchmarks need a display; without one they run under Xvfb.
display=()
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
  display=(xvfb-run -a -s "-screen 0 1600x1200x24")
fi
for b in "$build"/shell/bench/*_bench; do
  echo "== ${b##*/}"
  "${display[@]}" "$b" || echo "(benchmark ${b##*/} stopped early)"
done
for b in bench/*.bench.mjs; do
  echo "== ${b##*/}"
  node "$b" || echo "(benchmark ${b##*/} stopped early)"
done

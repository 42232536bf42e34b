#!/usr/bin/env bash
# Runs every benchmark and prints its table. Benchmarks never fail on a time.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shopt -s nullglob
for b in "$build"/shell/bench/*_bench; do
  echo "== ${b##*/}"
  "$b" || echo "(benchmark ${b##*/} stopped early)"
done
for b in bench/*.bench.mjs; do
  echo "== ${b##*/}"
  node "$b" || echo "(benchmark ${b##*/} stopped early)"
done

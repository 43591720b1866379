#!/usr/bin/env bash
# Runs every benchmark program briefly: they report ratios, and a time never fails the run,
# but a benchmark that crashes does.
set -euo pipefail
build=${1:-build/dev}
shopt -s nullglob
mkdir -p "$build/bench-results"
for exe in "$build"/bench/*/bench_* "$build"/bench/bench_*; do
  [[ -x "$exe" && -f "$exe" ]] || continue
  name=$(basename "$exe")
  echo "== $name"
  "$exe" --benchmark_min_time=0.05 > "$build/bench-results/$name.txt" 2>&1 || { cat "$build/bench-results/$name.txt"; exit 1; }
  grep -E "ratio|^BM_|goal" "$build/bench-results/$name.txt" | head -n 40 || true
done
# The real game's frames, start-up and memory (bench/game_frames), briefly.
if [[ -x "$build/app/mossbrick" && -x "$build/bench/startup/startup_baseline" ]] && command -v python3 > /dev/null; then
  echo "== frame_bench"
  python3 bench/game_frames/frame_bench.py --build "$build" --frames 30 --runs 1 > "$build/bench-results/frame_bench.txt" 2>&1 \
    || { cat "$build/bench-results/frame_bench.txt"; exit 1; }
  grep -E "ratio|==" "$build/bench-results/frame_bench.txt" || true
fi
# The district load test (bench/school_load), briefly: 50 children for 5 s on SQLite, and on
# three instances sharing PostgreSQL with one killed half-way when PostgreSQL is installed.
# It fails only on errors or lost saves, never on a time.
if [[ -x "$build/bench/school_load/school_load_client" && -x "$build/server/mossbrick-school-server" ]] && command -v python3 > /dev/null; then
  echo "== school_load"
  python3 bench/school_load/school_load.py --build "$build" --smoke > "$build/bench-results/school_load.txt" 2>&1 \
    || { cat "$build/bench-results/school_load.txt"; exit 1; }
  grep -E "^\||^machine" "$build/bench-results/school_load.txt" || true
fi

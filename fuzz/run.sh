#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (preset "fuzz", build/fuzz) and runs them all at once
# for the given number of seconds each (default 60). Each target starts from its committed corpus
# in fuzz/corpus/<name>; new inputs go to build/fuzz/corpus/<name>, crashes to
# build/fuzz/artifacts/<name>/. Prints each target's executions and findings at the end.
#   fuzz/run.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_scene_files fuzz_template fuzz_stored_settings)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]}"

out=build/fuzz
# A memory-backed scratch folder where there is one: the settings store syncs every write.
[ -d /dev/shm ] && export TMPDIR=/dev/shm
pids=()
for t in "${targets[@]}"; do
  name="${t#fuzz_}"
  mkdir -p "$out/corpus/$name" "$out/artifacts/$name"
  "$out/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/artifacts/$name/" "$out/corpus/$name" "fuzz/corpus/$name" \
      >"$out/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
done
for t in "${targets[@]}"; do
  name="${t#fuzz_}"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" | grep -o '[0-9]*$' || echo "?")
  found=$(find "$out/artifacts/$name" -type f | wc -l)
  echo "$t: $runs executions, $found finding(s) in $out/artifacts/$name (log $out/$t.log)"
done
exit $status

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (preset "fuzz", build/fuzz) and runs each for the given
# number of seconds (default 60), at most FUZZ_JOBS (default 4) at a time, one core each. Each
# target starts from its committed corpus in fuzz/corpus/<name>; new inputs go to
# build/fuzz/corpus/<name>, failing inputs to build/fuzz/artifacts/<name>/. Prints each target's
# run time, executions and findings at the end.
#   fuzz/run.sh [seconds] [target...]      e.g. fuzz/run.sh 600, fuzz/run.sh 30 fuzz_child_record
# A failing input found here goes to fuzz/regressions/<name>/ once its fault is mended, so the
# unit tests replay it (tests/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Every target listed in fuzz/targets.cmake, in its order.
  mapfile -t targets < <(sed -n 's/^mb_fuzz_target(\([a-z_]*\).*/fuzz_\1/p' fuzz/targets.cmake)
fi
jobs_max="${FUZZ_JOBS:-4}"

# clang and libFuzzer are the fuzz group of tools/debian-packages.txt.
source tools/setup.sh
mb_install_packages fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]}"

out=build/fuzz
# A memory-backed scratch folder where there is one: the settings store syncs every write.
[ -d /dev/shm ] && export TMPDIR=/dev/shm
status=0
running=0
for t in "${targets[@]}"; do
  name="${t#fuzz_}"
  mkdir -p "$out/corpus/$name" "$out/artifacts/$name"
  if [ "$running" -ge "$jobs_max" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  echo "$t: running for ${seconds}s"
  "$out/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$out/artifacts/$name/" "$out/corpus/$name" "fuzz/corpus/$name" \
      >"$out/$t.log" 2>&1 &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for t in "${targets[@]}"; do
  name="${t#fuzz_}"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" | grep -o '[0-9]*$' || echo "?")
  took=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$out/$t.log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || echo "?")
  found=$(find "$out/artifacts/$name" -type f | wc -l)
  kept=$(find "$out/corpus/$name" -type f | wc -l)
  echo "$t: ${took}s, $runs executions, corpus $kept, $found finding(s) in $out/artifacts/$name (log $out/$t.log)"
done
exit $status

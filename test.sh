#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
# With CI=true the whole suite (playthroughs included) is also built and run under the
# sanitizers.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
mb_install_packages
mb_build dev
ctest --preset dev -j "$(mb_jobs)" --timeout 600
tools/run-benches.sh build/dev
if [[ "${CI:-}" == "true" ]]; then
  mb_build asan
  ctest --preset asan -j "$(mb_jobs)" --timeout 900
fi
echo "All tests passed."

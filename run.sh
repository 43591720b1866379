#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game with the embedded school server.
# Every argument is passed on to the game (try --help; --headless plays without a display).
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
mb_install_packages
# Only what this script starts (the game, and the school server for a class); ./test.sh builds
# the tests and benchmarks as well.
mb_build dev mossbrick mossbrick-school-server >&2
exec build/dev/app/mossbrick "$@"

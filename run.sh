#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game with the embedded school server.
# Every argument is passed on to the game (try --help; --headless plays without a display).
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
mb_install_packages
mb_build dev >&2
exec build/dev/app/mossbrick "$@"

#!/usr/bin/env bash
# Installs what is missing, builds Image Sorvane into build/ and starts it: scripts/run.sh [FILE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" packages.txt
cmake -S "$root" -B "$root/build" -DSORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target sorvane sorvane_bench
exec "$root/build/sorvane" "$@"

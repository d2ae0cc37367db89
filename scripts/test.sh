#!/usr/bin/env bash
# Installs what is missing, builds Image Sorvane with its tests into build/ and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" packages.txt test-packages.txt
cmake -S "$root" -B "$root/build" -DSORVANE_BUILD_TESTS=ON >/dev/null
cmake --build "$root/build" -j"$(nproc)"
cd "$root/build"
ctest -j"$(nproc)" --output-on-failure --timeout 300

#!/usr/bin/env bash
# Installs what is missing, builds Image Sorvane with its tests into build/ and runs every
# test, each in a process of its own and then all in one process in a shuffled order; beside
# that, builds the library, the tests and the fuzz targets again with AddressSanitizer and
# UBSan into build-asan/ (clang) and runs the suite and every fuzz target over its corpus there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
# Says how long each part took, and at the end the whole.
start=$SECONDS
last=$SECONDS
took() {
  local now=$SECONDS
  printf '== %s: %d min %02d s\n' "$1" $(((now - last) / 60)) $(((now - last) % 60))
  last=$now
}
shuffled=
finish() {
  local status=$?
  [[ -z "$shuffled" ]] || kill "$shuffled" 2>/dev/null || true
  ((status == 0)) || took "the part that failed"
  last=$start
  took "the test command"
}
trap finish EXIT

"$root/scripts/install-deps.sh" packages.txt test-packages.txt
took "installing what was missing"

cmake -S "$root" -B "$root/build" -DSORVANE_BUILD_TESTS=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
took "build"
(cd "$root/build" && ctest -j"$jobs" --output-on-failure --timeout 300)
took "tests, each in a process of its own"

# The whole suite once more in one process and in a shuffled order (gtest prints the seed):
# no test may rely on what another left behind or on running alone. It keeps one core busy
# for minutes, so it runs beside the sanitizer build and tests; its report comes last.
shuffled_log="$root/build/shuffled-suite.log"
"$root/build/tests/sorvane_tests" --gtest_shuffle --gtest_random_seed=0 --gtest_brief=1 >"$shuffled_log" 2>&1 &
shuffled=$!

# Leaks are not checked: Qt, ImageMagick and the SANE backends keep caches for the life
# of the process.
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S "$root" -B "$root/build-asan" -DSORVANE_BUILD_TESTS=ON -DSORVANE_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1" >/dev/null
cmake --build "$root/build-asan" -j"$jobs"
took "sanitizer build"
(cd "$root/build-asan" && ctest -j"$jobs" --output-on-failure --timeout 600)
took "sanitizer tests and fuzz corpora"

echo "The whole suite in one shuffled process:"
suite=0
wait "$shuffled" || suite=$?
shuffled=
cat "$shuffled_log"
((suite == 0)) || { echo "The suite failed in one shuffled process (exit status $suite)."; exit "$suite"; }
took "the rest of the suite in one shuffled process"

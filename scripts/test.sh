#!/usr/bin/env bash
# Installs what the project needs, checks the sources' layout (scripts/format.sh),
# builds everything and runs every test:
# once with g++, once with clang under AddressSanitizer + UndefinedBehaviorSanitizer
# (which also builds the fuzz targets and runs each briefly), and the thread
# pool tests (label tsan) once more under ThreadSanitizer. Every build treats
# warnings in the project's own code as errors.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
started=$SECONDS

stage() {
  local name=$1
  shift
  local begin=$SECONDS
  echo "== $name"
  "$@"
  echo "== $name took $((SECONDS - begin)) s"
}

configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMVIK_WERROR=ON "$@" >/dev/null
}

stage "setup" bash scripts/setup.sh
stage "layout (clang-format)" bash scripts/format.sh --check
stage "build (g++)" bash -c "$(declare -f configure); configure build/release && ninja -C build/release -j $jobs"
stage "test (g++)" ctest --test-dir build/release --output-on-failure -j "$jobs"
stage "build (clang, sanitizers)" bash -c "$(declare -f configure); CC=clang CXX=clang++ configure build/asan \
  -DLUMVIK_SANITIZE=ON -DLUMVIK_BENCH=OFF && ninja -C build/asan -j $jobs"
# intercept_tls_get_addr=0: clang 14's leak checker reads a dynamically loaded
# library's thread-local block as an old glibc header whenever the block
# happens to start 16 bytes into a page, and then crashes scanning a made-up
# range (seen with the graphics driver, depending only on the heap's layout).
# Our own libraries are loaded with the program, so their thread-locals are
# still scanned.
stage "test (clang, sanitizers)" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"
stage "thread pools (clang, ThreadSanitizer)" bash -c "$(declare -f configure); CC=clang CXX=clang++ configure build/tsan \
  -DLUMVIK_TSAN=ON -DLUMVIK_BENCH=OFF && ninja -C build/tsan -j $jobs tsan_tests && \
  ctest --test-dir build/tsan -L tsan --output-on-failure -j $jobs"
echo "== all stages took $((SECONDS - started)) s"

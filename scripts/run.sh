#!/usr/bin/env bash
# Builds the shell program if needed and runs it on the demo device (or on
# $LUMVIK_DEVICE_ROOT), headless. Arguments go to lumvik as its command line;
# while a shell runs, a second ./scripts/run.sh hands its arguments to it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
if [[ ! -f build/release/build.ninja ]]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C build/release lumvik >/dev/null

export LUMVIK_DEVICE_ROOT=${LUMVIK_DEVICE_ROOT:-$PWD/demo}
export EGL_PLATFORM=${EGL_PLATFORM:-surfaceless}
export LUMVIK_FRAME_PNG=${LUMVIK_FRAME_PNG:-$PWD/build/release/lumvik-frame.png}
exec build/release/app/main/lumvik "$@"

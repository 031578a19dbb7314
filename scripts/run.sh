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
ninja -C build/release lumvik lumvik-reg >/dev/null

export LUMVIK_DEVICE_ROOT=${LUMVIK_DEVICE_ROOT:-$PWD/demo}

# The device's seed values (registry-seed.tsv: key, name, type and value a
# line, tab-separated) that its registry does not hold yet.
seed=$LUMVIK_DEVICE_ROOT/registry-seed.tsv
reg=(build/release/platform/registry/lumvik-reg --root "$LUMVIK_DEVICE_ROOT")
if [[ -f $seed ]]; then
  while IFS=$'\t' read -r key name type value; do
    [[ -z $key || $key == \#* ]] && continue
    "${reg[@]}" get "$key" "$name" >/dev/null 2>&1 || "${reg[@]}" set "$key" "$name" "$type" "$value" >/dev/null
  done <"$seed"
fi
export EGL_PLATFORM=${EGL_PLATFORM:-surfaceless}
export LUMVIK_FRAME_PNG=${LUMVIK_FRAME_PNG:-$PWD/build/release/lumvik-frame.png}
exec build/release/app/main/lumvik "$@"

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
ninja -C build/release lumvik lumvik-reg seed_forecasts >/dev/null

export LUMVIK_DEVICE_ROOT=${LUMVIK_DEVICE_ROOT:-$PWD/demo}

# The device's seed values (registry-seed.tsv: key, name, type and value a
# line, tab-separated) that its registry does not hold yet.
seed=$LUMVIK_DEVICE_ROOT/registry-seed.tsv
reg=(build/release/programs/registry_tool/lumvik-reg --root "$LUMVIK_DEVICE_ROOT")
if [[ -f $seed ]]; then
  while IFS=$'\t' read -r key name type value; do
    [[ -z $key || $key == \#* ]] && continue
    "${reg[@]}" get "$key" "$name" >/dev/null 2>&1 || "${reg[@]}" set "$key" "$name" "$type" "$value" >/dev/null
  done <"$seed"
fi
# The shell finds cities.db next to its program on the device; the build
# writes it. A newer build replaces it whole (never rewritten in place, as a
# running shell may be reading it).
cities=build/release/device/Windows/qor/databases/cities.db
installed=$LUMVIK_DEVICE_ROOT/Windows/qor/databases/cities.db
if [[ ! -f "$installed" || "$cities" -nt "$installed" ]]; then
  mkdir -p "$(dirname "$installed")"
  cp "$cities" "$installed.new" && mv "$installed.new" "$installed"
fi
# The demo device shows cached forecasts of a few cities, stamped afresh at
# every start so that the cache's five-day purge keeps them.
if [[ "$LUMVIK_DEVICE_ROOT" -ef demo ]]; then
  build/release/programs/weather_demo_seed/seed_forecasts "$LUMVIK_DEVICE_ROOT" demo/seed/forecasts/*.xml
fi
export EGL_PLATFORM=${EGL_PLATFORM:-surfaceless}
export LUMVIK_FRAME_PNG=${LUMVIK_FRAME_PNG:-$PWD/build/release/lumvik-frame.png}
exec build/release/programs/lumvik/lumvik "$@"

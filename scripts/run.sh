#!/usr/bin/env bash
# Builds the shell program if needed and runs it, headless, on a working copy
# of the demo device (build/device, made from demo/ and refreshed when demo/ is
# newer; the checkout itself is never written) or on $LUMVIK_DEVICE_ROOT, which
# must be an existing folder (exit code 1 otherwise, with nothing written).
# Arguments go to lumvik as its command line; while a shell runs, the
# arguments are handed to it at once, without building or seeding anything
# (and so is --help).
# $LUMVIK_BUILD_DIR names a build tree to use as it is (nothing is set up,
# configured or built).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m -- "${LUMVIK_BUILD_DIR:-build/release}")
lumvik=$build/programs/lumvik/lumvik

# Whether a shell holds the single-instance lock in the runtime folder
# (read from /proc/locks, so that the lock is never taken from a shell that
# is starting).
shell_running() {
  local runtime=${LUMVIK_RUNTIME_DIR:-${XDG_RUNTIME_DIR:+$XDG_RUNTIME_DIR/lumvik}}
  local lock=${runtime:-/tmp/lumvik-$(id -u)}/mutex-4c756d76696b.lock
  [[ -f $lock ]] || return 1
  local inode
  inode=$(stat -c %i "$lock") || return 1
  grep -Eq "FLOCK +ADVISORY +WRITE +[0-9]+ +[0-9a-f]+:[0-9a-f]+:$inode " /proc/locks
}

asks_for_help() {
  local argument
  for argument in "$@"; do [[ $argument == --help || $argument == -h ]] && return 0; done
  return 1
}

if [[ -x $lumvik ]] && { shell_running || asks_for_help "$@"; }; then
  exec "$lumvik" "$@"
fi

# A device root that is given must exist: nothing is made or written in a
# mistyped one (the shell refuses it the same way).
if [[ -n ${LUMVIK_DEVICE_ROOT:-} && ! -d $LUMVIK_DEVICE_ROOT ]]; then
  echo "lumvik: cannot start: the device root $LUMVIK_DEVICE_ROOT is not a folder" >&2
  exit 1
fi

if [[ -z ${LUMVIK_BUILD_DIR:-} ]]; then
  bash scripts/setup.sh
  if [[ ! -f $build/build.ninja ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  # ninja's own status line shows the progress (the first build takes a while).
  ninja -C "$build" lumvik lumvik-reg seed_forecasts
fi

if [[ -z ${LUMVIK_DEVICE_ROOT:-} ]]; then
  export LUMVIK_DEVICE_ROOT=$PWD/build/device
  # Files of demo/ that are newer than the working copy's replace them;
  # everything the shell wrote to the copy stays.
  mkdir -p "$LUMVIK_DEVICE_ROOT"
  cp -R -u -p demo/. "$LUMVIK_DEVICE_ROOT/"
  demo_copy=1
fi

# The device's seed values (registry-seed.tsv: key, name, type and value a
# line, tab-separated) that its registry does not hold yet.
seed=$LUMVIK_DEVICE_ROOT/registry-seed.tsv
reg=("$build/programs/registry_tool/lumvik-reg" --root "$LUMVIK_DEVICE_ROOT")
if [[ -f $seed ]]; then
  while IFS=$'\t' read -r key name type value; do
    [[ -z $key || $key == \#* ]] && continue
    "${reg[@]}" get "$key" "$name" >/dev/null 2>&1 || "${reg[@]}" set "$key" "$name" "$type" "$value" >/dev/null
  done <"$seed"
fi
# The shell finds cities.db next to its program on the device; the build
# writes it. A newer build replaces it whole (never rewritten in place, as a
# running shell may be reading it).
cities=$build/device/Windows/qor/databases/cities.db
installed=$LUMVIK_DEVICE_ROOT/Windows/qor/databases/cities.db
if [[ ! -f "$installed" || "$cities" -nt "$installed" ]]; then
  mkdir -p "$(dirname "$installed")"
  cp "$cities" "$installed.new" && mv "$installed.new" "$installed"
fi
# The demo device shows cached forecasts of a few cities, stamped afresh at
# every start so that the cache's five-day purge keeps them.
if [[ -n ${demo_copy:-} ]]; then
  "$build/programs/weather_demo_seed/seed_forecasts" "$LUMVIK_DEVICE_ROOT" demo/seed/forecasts/*.xml
fi
export EGL_PLATFORM=${EGL_PLATFORM:-surfaceless}
export LUMVIK_FRAME_PNG=${LUMVIK_FRAME_PNG:-$build/lumvik-frame.png}
exec "$lumvik" "$@"

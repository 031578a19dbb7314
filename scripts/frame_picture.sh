#!/usr/bin/env bash
# Draws the README's picture of the demo home page (docs/home.png, or the file
# given as $1): runs the shell on a copy of the demo device with its traces
# on, waits until the home page's script has shown its values (its trace
# line in the shell's log), closes the shell, which ends only after the frame it was drawing is
# saved, and copies that frame.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-docs/home.png}

work=$(mktemp -d)
shell_pid=
cleanup() {
  if [[ -n $shell_pid ]] && kill -0 "$shell_pid" 2>/dev/null; then kill "$shell_pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT

cp -a demo "$work/device"
mkdir -m 0700 "$work/runtime"
export LUMVIK_DEVICE_ROOT=$work/device LUMVIK_RUNTIME_DIR=$work/runtime LUMVIK_FRAME_PNG=$work/frame.png
export XDG_STATE_HOME=$work/state
log=$work/state/lumvik/lumvik.log
./scripts/run.sh --enabletrace 2>"$work/errors.log" &
shell_pid=$!

# The home page's line comes once its battery, signal and clock are set.
for ((tries = 0; tries < 600; tries++)); do
  grep -qs "home page: Battery" "$log" && break
  kill -0 "$shell_pid" 2>/dev/null || { echo "frame_picture: the shell ended early:" >&2; cat "$work/errors.log" >&2; exit 1; }
  sleep 0.1
done
grep -qs "home page: Battery" "$log" || { echo "frame_picture: the home page never showed" >&2; exit 1; }

./scripts/run.sh --close
wait "$shell_pid"
shell_pid=
mkdir -p "$(dirname "$target")"
cp "$work/frame.png" "$target"
echo "frame_picture: wrote $target"

#!/usr/bin/env bash
# Runs the shell on the demo device.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "The shell program (lumvik) is not built yet: so far the project holds its foundation libraries."
echo "Run ./scripts/test.sh to build them and run their tests."
exit 1

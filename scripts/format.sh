#!/usr/bin/env bash
# Lays out the project's C and C++ sources by .clang-format (clang-format 14,
# which scripts/setup.sh installs). With --check it changes nothing and fails,
# naming the lines, when a file is not laid out so; the test command runs that.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.hpp')
if [[ "${1:-}" == "--check" ]]; then
  printf '%s\0' "${sources[@]}" | xargs -0 -n 100 -P "$(nproc)" clang-format --dry-run --Werror
else
  printf '%s\0' "${sources[@]}" | xargs -0 -n 100 -P "$(nproc)" clang-format -i
fi

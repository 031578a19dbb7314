#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: when everything is present it prints nothing and changes nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev lld clang-format
  liblua5.1-0-dev
  libsqlite3-dev sqlite3 zlib1g-dev
  libboost-dev libboost-thread-dev libboost-program-options-dev libboost-date-time-dev
  librapidxml-dev libicu-dev libgeonames-dev
  libcurl4-openssl-dev libssl-dev
  libjpeg62-turbo-dev libpng-dev libgif-dev libavformat-dev libavcodec-dev libswscale-dev
  libgles1 libegl-mesa0 libgles-dev libegl-dev libgl1-mesa-dri
  libfreetype-dev fonts-dejavu-core
  libtag1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

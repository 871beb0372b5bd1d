#!/usr/bin/env bash
# Installs what the kit needs to build and test on Debian, then configures and builds.
#   tools/setup.sh [--asan]   builds build/ (and build-asan/ with --asan)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev libtelnet-dev
  libncurses-dev zip unzip arc jlha-utils lhasa lrzsz faketime tmux crashmail clang
  libclang-rt-14-dev
  multimail)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Please install these Debian packages first (as root):" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

jobs=$(nproc)
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
build build
if [[ ${1:-} == --asan ]]; then
  build build-asan -DOMV_SANITIZE=ON
fi

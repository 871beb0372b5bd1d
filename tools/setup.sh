#!/usr/bin/env bash
# Installs what the kit needs on Debian, then configures and builds.
#   tools/setup.sh [--test] [--asan]
# Without --test only what building and running need (the build compiles the unit tests too,
# hence GoogleTest and libvterm); --test adds what the tests run besides, as tools/test.sh asks.
# --asan also builds build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."

build_packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev libtelnet-dev
  libncurses-dev zip unzip arc jlha-utils lrzsz)
# What only the tests need, one package a line.
packages=(lhasa faketime tmux crashmail clang
  lintian
  libclang-rt-14-dev
  multimail)

test=0
asan=0
for arg in "$@"; do
  case $arg in
    --test) test=1 ;;
    --asan) asan=1 ;;
    *)
      echo "usage: tools/setup.sh [--test] [--asan]" >&2
      exit 2
      ;;
  esac
done
wanted=("${build_packages[@]}")
((test)) && wanted+=("${packages[@]}")

missing=()
for p in "${wanted[@]}"; do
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
if ((asan)); then
  build build-asan -DOMV_SANITIZE=ON
fi

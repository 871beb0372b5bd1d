#!/usr/bin/env bash
# The benchmark command: builds the programs (RelWithDebInfo, in build-bench/ unless BUILD_DIR is
# set), then takes every figure against its floor in the same run and writes bench/results.json.
# --static (first) builds with OMV_STATIC_LIBS=ON instead (in build-bench-static/ by default).
# The other options are passed on to omv-bench: --runs N (pairs of runs, default 21), --only
# pack,line,parallel,new_user,scanlet,startup, --work DIR (keep the sample systems there).
set -euo pipefail
cd "$(dirname "$0")/.."
static=OFF
build=${BUILD_DIR:-build-bench}
flags=()
if [[ ${1:-} == --static ]]; then
  shift
  static=ON
  build=${BUILD_DIR:-build-bench-static}
  flags=(--static)
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMV_STATIC_LIBS=$static >/dev/null
cmake --build "$build" -j5 --target omv-bench omv-floor omv-empty maildoor scanlet PKZIP PKARC LHARC DSZ mkomv \
  sample-system >/dev/null
bin=$(cd "$build/bin" && pwd)
exec "$bin/omv-bench" "${flags[@]}" --bin "$bin" --out bench/results.json "$@"

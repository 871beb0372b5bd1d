#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) and runs each for a while under libFuzzer.
#   tools/fuzz.sh [--seconds N] [target...]    every target when none is named; 60 s each
# Each run starts from the committed seeds plus what earlier runs found (build-fuzz/corpus/<t>).
# A crash, sanitizer report or hang stops that target with its input kept in
# build-fuzz/artifacts/<t>/, and the command fails once all the runs are done.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
targets=()
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --seconds=*) seconds=${1#*=}; shift ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done

cmake -S tests/fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" >/dev/null

if ((${#targets[@]} == 0)); then
  for src in tests/fuzz/*_fuzz.cc; do
    name=$(basename "$src" _fuzz.cc)
    targets+=("$name")
  done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}:abort_on_error=1
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}:halt_on_error=1
failed=()
for t in "${targets[@]}"; do
  bin=build-fuzz/bin/$t
  [[ -x $bin ]] || { echo "no fuzz target named $t" >&2; failed+=("$t"); continue; }
  corpus=build-fuzz/corpus/$t
  artifacts=build-fuzz/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  log=build-fuzz/$t.log
  seeds=()
  [[ -d tests/fuzz/corpus/$t ]] && seeds=("tests/fuzz/corpus/$t")
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    echo "fuzz $t: ok, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs in ${seconds} s"
  else
    echo "fuzz $t: FAILED (log $log; input in $artifacts/, replay with $bin <input>)"
    grep -E 'ERROR|runtime error|SUMMARY|^    #[0-9]+ .* in [^f]' "$log" | head -20 || true
    failed+=("$t")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi

#!/usr/bin/env bash
# Command two: set-up, both builds (plain and AddressSanitizer+UBSan), every test through CTest,
# then a short run of every fuzz target (tools/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --asan
jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
# A short run of every fuzz target first, so that CTest's summary stays the last word.
echo "== fuzz smoke run"
tools/fuzz.sh --seconds 6 || status=1
echo "== tests (sanitizer build)"
ctest --test-dir build-asan --output-on-failure -j "$jobs" || status=1
echo "== tests (plain build)"
ctest --test-dir build --output-on-failure -j "$jobs" || status=1
exit $status

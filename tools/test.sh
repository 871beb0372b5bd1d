#!/usr/bin/env bash
# Command two: set-up, both builds (plain and AddressSanitizer+UBSan), the layout check of the
# C++ sources (clang-format with the repository's .clang-format), a short run of every fuzz
# target (tools/fuzz.sh), then every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --test --asan
jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
echo "== layout (clang-format)"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- '*.h' '*.cc' | xargs -0 clang-format --dry-run --Werror || status=1
else
  find . -path ./build -prune -o -path ./build-asan -prune -o \( -name '*.h' -o -name '*.cc' \) \
    -print0 | xargs -0 clang-format --dry-run --Werror || status=1
fi
# A short run of every fuzz target first, so that CTest's summary stays the last word.
echo "== fuzz smoke run"
tools/fuzz.sh --seconds 6 || status=1
echo "== tests (sanitizer build)"
ctest --test-dir build-asan --output-on-failure -j "$jobs" || status=1
echo "== tests (plain build)"
ctest --test-dir build --output-on-failure -j "$jobs" || status=1
exit $status

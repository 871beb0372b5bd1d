#!/usr/bin/env bash
# Fails when a source includes a header of its own layer's peers or of a layer above it, which
# is how a cycle between the libraries would start. Each folder has a rank; a source may include
# headers of its own folder and of folders with a lower rank. Tests and test support may also
# include the test-support folders (the sample system, the fakes, the harness) and the test
# support headers of any layer; test programs are leaves, so they close no cycle.
#   tools/check_layers.sh [source root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A rank=(
  # The Linux layer's subsystems: files and the screen need nothing of the others, the line's
  # batches are flushed by the programs' runner and the clock.
  [platform/files]=10 [platform/screen]=10 [formats]=10
  [platform/line]=12
  [platform/programs]=14 [platform]=14
  [platform/testing]=20 [tests/harness]=25
  [tools]=30
  [maildoor/core]=30
  [maildoor/bbsdata]=40 [maildoor/files]=40
  [maildoor/bundle]=50
  # omusered sits above maildoor/bbsdata, the host layer: it reads the BBS's files through it and
  # writes DVN_CONF.SYS through the door's own writer there.
  [adapters]=55 [scanlet]=55 [omusered]=55
  # mkomv reads the BBS files through maildoor/bbsdata and posts into the Hudson base.
  [mkomv]=55
  [maildoor/call]=60
  [maildoor/testing]=65
  [maildoor/transfer]=70
  [maildoor/menus]=80
  [maildoor]=90
  [bench]=100 [tests/e2e]=100 [tests/fuzz]=100
)
test_support=(tools platform/testing tests/harness)

status=0
while IFS= read -r file; do
  dir=$(dirname "$file")
  own=${rank[$dir]:-}
  if [[ -z $own ]]; then
    echo "$file: the folder $dir has no layer in tools/check_layers.sh" >&2
    status=1
    continue
  fi
  is_test=0
  [[ $file == *_test.cc || $file == */testing/* || $file == *test_support.h ]] && is_test=1
  while IFS= read -r header; do
    # Every quoted include names a file from the root, so none escapes the check below.
    if [[ ! -f $header ]]; then
      echo "$file: includes \"$header\", which is not a path from the source root" >&2
      status=1
      continue
    fi
    hdir=$(dirname "$header")
    [[ $hdir == "$dir" ]] && continue
    theirs=${rank[$hdir]:-}
    [[ -z $theirs ]] && continue  # a folder with no layer is reported as a source above
    ((theirs < own)) && continue
    if ((is_test)); then
      for s in "${test_support[@]}"; do [[ $hdir == "$s" ]] && continue 2; done
      [[ $header == */testing/* || $header == *test_support.h ]] && continue
      # The platform's folders are one library with one test program: its tests use them all.
      [[ $dir == platform/* && $hdir == platform* ]] && continue
    fi
    echo "$file: includes $header, which is not below $dir" >&2
    status=1
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files -co --exclude-standard -- '*.h' '*.cc' 2>/dev/null ||
         find . -path ./build\* -prune -o \( -name '*.h' -o -name '*.cc' \) -print | sed 's,^\./,,')
if ((status == 0)); then echo "layers: every include points down"; fi
exit $status

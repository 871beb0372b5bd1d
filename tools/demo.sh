#!/usr/bin/env bash
# Command one: set-up, build, then a local call of the door in a sample node directory.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
root=$(pwd)
node=$(mktemp -d "${TMPDIR:-/tmp}/maildoor-demo.XXXXXX")
export PATH="$root/build/bin:$PATH"
if [[ -x build/bin/sample-system ]]; then
  build/bin/sample-system --dir "$node" --seed 1 --local
else
  # Until the sample-system builder exists: a bare local call's drop file.
  printf 'Demo BBS\r\nSam\r\nSysop\r\nCOM1\r\n0 BAUD,N,8,1\r\n0\r\nSam\r\nSysop\r\nLocal\r\n1\r\n100\r\n60\r\n' \
    >"$node/DORINFO1.DEF"
fi
echo "Sample node: $node"
cd "$node"
status=0
if [[ -x "$root/build/bin/maildoor" ]]; then
  "$root/build/bin/maildoor" || status=$?
  echo
  echo "maildoor ended with exit code $status. Files in $node:"
  ls -l "$node"
else
  echo "maildoor is not built yet."
fi

#!/usr/bin/env bash
# Command one: set-up, build, then a local call of the door in a sample node directory.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
root=$(pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/maildoor-demo.XXXXXX")
export PATH="$root/build/bin:$PATH"
# The builder prints the environment of the sample system and the node directory to go to.
eval "$(build/bin/sample-system --dir "$work" --seed 1 --local)"
node=$(pwd)
echo "Sample system: $work (node directory $node)"
status=0
if [[ -x "$root/build/bin/maildoor" ]]; then
  "$root/build/bin/maildoor" || status=$?
  echo
  echo "maildoor ended with exit code $status. Files in $node:"
  ls -l "$node"
else
  echo "maildoor is not built yet."
fi

#!/usr/bin/env bash
# Command one: set-up, build, then a scripted local call of the door in a sample node directory:
# the SysOp chooses areas, packs, and gets the bundle unpacked in the OUT directory.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
root=$(pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/maildoor-demo.XXXXXX")
export PATH="$root/build/bin:$PATH"
# The builder prints the environment of the sample system and the node directory to go to.
eval "$(build/bin/sample-system --dir "$work" --seed 1 --local --caller 'Sam Sysop')"
node=$(pwd)
mkdir -p "$work/OUT"
printf 'SysOpOut C:\\OUT\\\n' >>DVNSETUP.CFG
echo "Sample system: $work (node directory $node)"
status=0
if [[ -x "$root/build/bin/maildoor" ]]; then
  # ENTER past the mail list; Configure, Areas, N (every group), Y to each, Y to save; Main
  # menu, Pack, the offered start, and Y to move the last-read pointer.
  printf '\nCANYYYYYYMP\nY' | "$root/build/bin/maildoor" || status=$?
  echo
  echo "maildoor ended with exit code $status. The bundle in $work/OUT:"
  ls -l "$work/OUT"
else
  echo "maildoor is not built yet."
fi

#!/usr/bin/env bash
# Command one: set-up, build, a sample system in a temporary directory, and a local call of the
# door on it. At a terminal the call is yours to make; otherwise standard input holds the keys,
# e.g.  printf '\nYY' | tools/demo.sh   (ENTER past the mail list, Y to pack, Y to move the
# pointer; one key per question).
# Further options go to the sample-system builder: tools/demo.sh --ra250 makes a RemoteAccess 2.50
# system as EleBBS keeps it, whose call is remote on the door's standard input and output.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh </dev/null
root=$(pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/maildoor-demo.XXXXXX")
export PATH="$root/build/bin:$PATH"
# The builder prints the environment of the sample system and the node directory to go to.
eval "$(build/bin/sample-system --dir "$work" --seed 1 --local "$@")"
node=$(pwd)
log="$node/SYSTEM.LOG"
[[ -n "${RA:-}" ]] && log="$work/RA/RA.LOG"
remote=0
[[ " $* " == *" --ra250 "* ]] && remote=1
echo "Sample system: $work (node directory $node)"
status=0
if ((remote)) && [[ ! -t 0 || ! -t 1 ]]; then
  # The caller of a remote call on standard input and output is a terminal, as under the host.
  echo "A RemoteAccess 2.50 call is remote on this terminal: run tools/demo.sh --ra250 at one." >&2
  exit 2
fi
"$root/build/bin/maildoor" || status=$?
echo
echo "maildoor ended with exit code $status."
shopt -s nullglob nocaseglob
bags=("$node"/*.ZXR "$node"/*.AXR "$node"/*.LXR "$node"/BAT1MAIL.*)
if ((${#bags[@]})); then
  for bag in "${bags[@]}"; do
    echo "The bundle: $bag"
    case "$bag" in
      *.[Zz][Xx][Rr]) unzip -l "$bag" ;;
      *.[Aa][Xx][Rr]) arc l "$bag" ;;
      *.[Ll][Xx][Rr]) lhasa l "$bag" ;;
    esac
  done
else
  echo "No bundle was left in $node."
fi
echo "The system log: $log"
exit "$status"

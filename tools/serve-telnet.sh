#!/usr/bin/env bash
# A telnet trial: serves a sample system to telnet clients on 127.0.0.1 only.
#   tools/serve-telnet.sh [--once] [--ra250] PORT      then: telnet 127.0.0.1 PORT
# Every connection gets a sample system of its own (one door per node directory) and a door on
# MAILDOOR_LINE=telnet:3, the connection being descriptor 3 as a BBS hands it over; the door's
# local console is that call's CONSOLE.LOG (watch it with tail -f), never the caller's line.
# PORT 0 takes a free port; --once serves one call and ends with the door's exit code; --ra250
# makes each call's system one of the RemoteAccess 2.50 layouts as EleBBS keeps it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="${OMV_BIN:-$root/build/bin}"

if [[ ${1:-} == --call ]]; then
  # One connection, started by the listener with the caller on descriptor 3.
  work=$2
  kind=()
  [[ ${3:-} == --ra250 ]] && kind=(--ra250)
  call_dir="$work/call-${OMV_CALL:-0}"
  export PATH="$bin:$PATH"
  eval "$("$bin/sample-system" --dir "$call_dir" --seed 1 "${kind[@]}" --baud 38400)"
  echo "call ${OMV_CALL:-0}: node directory $(pwd), SysOp's screen in $(pwd)/CONSOLE.LOG" >&2
  status=0
  MAILDOOR_LINE=telnet:3 maildoor </dev/null >CONSOLE.LOG 2>&1 || status=$?
  echo "call ${OMV_CALL:-0}: the door ended with exit code $status" >&2
  exit "$status"
fi

once=()
kind=()
while [[ ${1:-} == --* ]]; do
  case $1 in
    --once) once=(--once) ;;
    --ra250) kind=(--ra250) ;;
    *) break ;;
  esac
  shift
done
if [[ $# -ne 1 || ! $1 =~ ^[0-9]+$ ]]; then
  echo "usage: tools/serve-telnet.sh [--once] [--ra250] PORT" >&2
  exit 2
fi
if [[ ! -x $bin/maildoor || ! -x $bin/telnet-listener ]]; then
  "$root/tools/setup.sh" </dev/null >&2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/maildoor-telnet.XXXXXX")
echo "Sample systems under $work" >&2
exec "$bin/telnet-listener" "${once[@]}" "$1" "$0" --call "$work" "${kind[@]}"

#!/bin/sh
# ZQCameraDemo on SIGTERM (what a logout or a shutdown sends): once its window shows, the signal
# runs the program's orderly end (the steps Quit runs) and it exits with status 0 rather than
# dying by the signal. Run on an X server (xvfb-run), inside scripts/private-home.
#
#   sigterm-test.sh PROGRAM
program="$1"
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The one-instance socket lives in the temporary folder: one of its own.
export TMPDIR="$tmp"
"$program" &
pid=$!
tries=0
until xdotool search --onlyvisible --name . >/dev/null 2>&1; do
  tries=$((tries + 1))
  if [ "$tries" -gt 1200 ] || ! kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null
    echo "the program showed no window"
    exit 1
  fi
  sleep 0.1
done
kill -TERM "$pid"
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "after SIGTERM the program ended with status $status"
  exit 1
fi
echo "SIGTERM: the program ended in order"

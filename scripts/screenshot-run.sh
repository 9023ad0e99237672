#!/usr/bin/env bash
# Starts PROGRAM, waits until its window shows and the page settles, saves a
# screenshot to SHOT, prints its path and ends the program with SIGTERM
# (which closes the window the way a user would).
set -euo pipefail
program="$1" shot="$2" settle="${SETTLE_SECONDS:-4}"
"$program" &
pid=$!
for _ in $(seq 1 100); do
  xdotool search --onlyvisible --name '^Kestrum$' >/dev/null 2>&1 && break
  kill -0 "$pid" 2>/dev/null || { wait "$pid"; exit $?; }
  sleep 0.1
done
sleep "$settle"
import -window root "$shot"
echo "screenshot: $shot"
kill -TERM "$pid"
wait "$pid"

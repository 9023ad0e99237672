# shellcheck shell=bash disable=SC2034
# Helpers shared by the package tests; sourced, not run. (The variables set
# here are read by the scripts that source it.)

# The identity the desktop files and the window share.
app_id=app.kestrum.desktop
package=kestrum-desktop

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit 77
}

now() { date +%s.%N; }

# Seconds since START, one decimal.
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# The log line MESSAGE as the program writes it: "[desktop <seconds>] MESSAGE".
log_has() { # log message
  grep -Eq "^\[desktop [0-9]+\] $2\$" "$1" 2>/dev/null
}

# Waits until LOG has a line for each MESSAGE (extended regular expressions).
# Fails at once when the program ends, reports a failed start, or shows
# something other than the workbench; fails after TIMEOUT seconds.
wait_for_log() { # pid log timeout message...
  local pid=$1 log=$2 timeout=$3
  shift 3
  local deadline=$((SECONDS + timeout)) message missing
  while :; do
    missing=
    for message in "$@"; do
      log_has "$log" "$message" || { missing=$message; break; }
    done
    [ -z "$missing" ] && return 0
    if log_has "$log" 'error: .*' || log_has "$log" 'unexpected page: .*'; then
      show_file "$log"
      fail "the program reported a failed start"
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      show_file "$log"
      fail "the program ended before the log said \"$missing\""
    fi
    if ((SECONDS >= deadline)); then
      show_file "$log"
      fail "no \"$missing\" in the log after ${timeout} s"
    fi
    sleep 0.1
  done
}

show_file() {
  echo "--- $1" >&2
  cat "$1" >&2 2>/dev/null || echo "(missing)" >&2
  echo "---" >&2
}

# Sets field_value to a field of /proc/PID/status ("PPid", "State"). Runs
# inside the shell, without a subshell: the scans below visit every process
# of the machine.
read_status_field() { # pid field
  local key value
  field_value=
  while read -r key value; do
    [ "$key" = "$2:" ] && { field_value=${value%% *}; return 0; }
  done 2>/dev/null <"/proc/$1/status"
  return 1
}

# The processes below PID (at any depth: the engine runs under a keeper of
# the program's own) whose command line holds TEXT.
descendants_matching() { # pid text
  local dir child parents=" $1 " found=1
  # Parents come before and after their children in /proc, so look again
  # until a pass finds no one new below the processes found so far.
  while ((found)); do
    found=0
    for dir in /proc/[0-9]*; do
      child=${dir#/proc/}
      [[ $parents == *" $child "* ]] && continue
      read_status_field "$child" PPid || continue
      if [[ $parents == *" $field_value "* ]]; then
        parents+="$child "
        found=1
      fi
    done
  done
  for child in $parents; do
    [ "$child" = "$1" ] && continue
    tr '\0' ' ' <"/proc/$child/cmdline" 2>/dev/null | grep -qF -- "$2" && echo "$child"
  done
  return 0
}

# True while PID is a process that has not ended (a zombie counts as ended).
running() {
  read_status_field "$1" State && [ "$field_value" != Z ]
}

# Sends SIGTERM, which closes the window as the user would, and waits up to
# TIMEOUT seconds for the program to end; sets closed_in to the seconds it
# took. Fails unless it ended by itself with status 0. PID must be a child of
# this shell (not called from a subshell), so that its status can be read.
close_program() { # pid timeout
  local pid=$1 deadline=$((SECONDS + $2)) start status=0
  start=$(now)
  kill -TERM "$pid"
  while kill -0 "$pid" 2>/dev/null && running "$pid"; do
    if ((SECONDS >= deadline)); then
      kill -KILL "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      fail "the program was still running $2 s after SIGTERM"
    fi
    sleep 0.05
  done
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "the program ended with status $status after SIGTERM"
  closed_in=$(seconds_since "$start")
}

# Fails when any of PIDS is still running, after GRACE seconds at most.
expect_ended() { # grace pid...
  local deadline=$((SECONDS + $1)) pid
  shift
  for pid in "$@"; do
    while running "$pid"; do
      ((SECONDS < deadline)) || fail "process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline")) outlived the program"
      sleep 0.1
    done
  done
}

# Fails unless PROGRAM has Debian's hardening (what lintian's hardening
# checks and dpkg-buildflags' hardening=+all ask for): position independent,
# relocations read-only (GNU_RELRO) once all are bound at start (BIND_NOW),
# a stack protector, and the C library's checked calls (_FORTIFY_SOURCE),
# unless FORTIFIED is 0: a build without the optimiser (Debug, the sanitizer
# build) has no checked calls to make.
check_hardening() { # program [fortified]
  local dynamic imports checked fortified=${2:-1}
  dynamic=$(readelf -d -W "$1")
  grep -Eq '\(FLAGS_1\) +Flags:.* PIE( |$)' <<<"$dynamic" || fail "$1 is not position independent"
  grep -Eq '\(BIND_NOW\)|\(FLAGS\) +.*BIND_NOW|\(FLAGS_1\) +Flags:.* NOW( |$)' <<<"$dynamic" ||
    fail "$1 binds its symbols lazily (no BIND_NOW: linked without -z now)"
  readelf -l -W "$1" | grep -q ' GNU_RELRO ' || fail "$1 has no read-only relocations (GNU_RELRO)"
  imports=$(readelf --dyn-syms -W "$1" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
  grep -qx __stack_chk_fail <<<"$imports" || fail "$1 has no stack protector (no __stack_chk_fail)"
  checked=$(grep -Ex '__[a-z0-9_]+_chk' <<<"$imports" | tr '\n' ' ') || true
  [ "$fortified" = 0 ] || [ -n "$checked" ] || fail "$1 calls none of the C library's checked functions (built without _FORTIFY_SOURCE)"
  echo "hardening: PIE, BIND_NOW, GNU_RELRO, __stack_chk_fail, ${checked% }"
}

#!/usr/bin/env bash
# The program hands the dynamic linker none of its own functions: nothing
# looks them up by name, and their exported names would weigh more than a
# tenth of the program. Usage: check_exports.sh PROGRAM
set -euo pipefail
program=$1
own=$(nm -D --defined-only -C "$program" | grep -E ' (platform|kestrum_desktop|url|nlohmann)::' || true)
if [ -n "$own" ]; then
  echo "the program exports $(printf '%s\n' "$own" | wc -l) of its own symbols, such as:"
  head -5 <<<"$own"
  exit 1
fi
echo "no symbol of the program's own is exported"

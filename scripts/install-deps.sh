#!/usr/bin/env bash
# Installs the Debian 12 packages of the named purposes, each a list in
# scripts/deps/: build, run, test, package (default: all of them). Only
# what is missing is installed; safe to run again.
#   install-deps.sh build run         what scripts/run.sh needs
#   install-deps.sh --list PURPOSE... prints the packages, installs nothing
set -euo pipefail
lists="$(cd "$(dirname "$0")" && pwd)/deps"

list_only=0
if [ "${1:-}" = --list ]; then
  list_only=1
  shift
fi
purposes=("$@")
[ ${#purposes[@]} -gt 0 ] || purposes=(build run test package)

packages=()
for purpose in "${purposes[@]}"; do
  [ -f "$lists/$purpose.txt" ] || { echo "install-deps.sh: no list $purpose (scripts/deps/$purpose.txt)" >&2; exit 2; }
  # shellcheck disable=SC2207 # one package per word, comments dropped
  packages+=($(sed 's/#.*//' "$lists/$purpose.txt"))
done

if ((list_only)); then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

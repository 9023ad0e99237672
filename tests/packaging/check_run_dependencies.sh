#!/usr/bin/env bash
# The run command installs what building and running need, and none of the
# tests' tools: what apt would install for scripts/run.sh on a machine with
# nothing installed (simulated, from this machine's package lists) holds no
# test framework, fuzzing compiler, test window manager or compositor, or
# package validator. And each package is named in one list only.
#
#   check_run_dependencies.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=package_test_lib.sh
. "$here/package_test_lib.sh"

install_deps="$source_dir/scripts/install-deps.sh"

twice=$(bash "$install_deps" --list | sort | uniq -d)
[ -z "$twice" ] || fail "named in more than one list (or twice in one): $(tr '\n' ' ' <<<"$twice")"

# The purposes run.sh asks for, as it asks for them.
# shellcheck disable=SC2016 # the line of run.sh, not a variable here
mapfile -t run_purposes < <(sed -n 's|^"$root/scripts/install-deps.sh"||p' "$source_dir/scripts/run.sh" | tr ' ' '\n' | sed '/^$/d')
[ "$(grep -c 'install-deps.sh' "$source_dir/scripts/run.sh")" = 1 ] ||
  fail "scripts/run.sh does not call install-deps.sh exactly once"
((${#run_purposes[@]} > 0)) || fail "scripts/run.sh installs every list, the tests' too"
mapfile -t run_packages < <(bash "$install_deps" --list "${run_purposes[@]}")
echo "run.sh installs the lists: ${run_purposes[*]} (${#run_packages[@]} packages named)"

command -v apt-get >/dev/null || skip "no apt-get to resolve the packages' dependencies"
# Everything apt would install, dependencies included, with no package
# installed at all (an empty dpkg status); nothing is changed.
if ! simulated=$(apt-get -s -qq -o Dir::State::status=/dev/null install --no-install-recommends \
  "${run_packages[@]}" 2>&1); then
  grep -q 'Unable to locate package' <<<"$simulated" && skip "this machine's package lists lack some packages"
  echo "$simulated" >&2
  fail "apt-get cannot resolve the run command's packages"
fi
installed=$(awk '$1 == "Inst" { print $2 }' <<<"$simulated")
((${#installed} > 0)) || fail "the simulation installed nothing"

for tool in libgtest-dev googletest clang libclang-rt-14-dev openbox weston appstream \
  desktop-file-utils lintian; do
  ! grep -qx "$tool" <<<"$installed" || fail "the run command installs $tool, which only the tests need"
done
echo "on a bare system the run command installs $(wc -l <<<"$installed") packages, none of the tests' tools"

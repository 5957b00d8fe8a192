#!/usr/bin/env bash
# Converged runs beside `get` of the same objects. Against a sandbox of its
# own with a generated organisation (MEMBERS members, LISTS distribution
# lists, SHARED shared mailboxes), a first `sync kelgroup` and `sync dbl`
# (and with SHARED, `sync smb`) make the objects; then one hyperfine run puts
# each converged second run beside the `get` of its kind, which reads the
# same objects from the same directory. (`get contact` lists one address
# domain at a time, and there is neither `get mailbox` nor `get smb`.)
#   bench/converged_bench.sh [MEMBERS] [LISTS] [SHARED]    (default 2000 300 0)
# RUNS=N runs of each (20); TOOL and FERROX_SANDBOX_BIN as in bench_sandbox.sh;
# BEFORE=path of another build's ferroxctl-sandbox puts its converged runs
# beside them in the same hyperfine run.
set -euo pipefail
cd "$(dirname "$0")/.."
members=${1:-2000}
lists=${2:-300}
shared=${3:-0}
source bench/bench_sandbox.sh
bench_start build/bench-converged "$members" "$((members / 10)):$lists:$shared"
dbl="sync dbl -f data/distribution-lists --skipConfirmation --outputYaml --noBrowser"
kelgroup="sync kelgroup -f data/kel-groups.yaml --skipConfirmation --outputYaml --noBrowser"
smb="sync smb -f data/smb --skipConfirmation --outputYaml --noBrowser"
# shellcheck disable=SC2086  # the words of a command line
bench_run first-kelgroup $kelgroup
# shellcheck disable=SC2086
bench_run first-dbl $dbl
smbs=()
if [ "$shared" -gt 0 ]; then
  # shellcheck disable=SC2086
  bench_run first-smb $smb
  smbs=("$tool --configDir cfg $smb")
fi
count() { (cd "$work" && HOME=$PWD FERROXCTL_SANDBOX=$settings "$tool" --configDir cfg get "$1" | grep -c '^- '); }
echo "get kelgroup: $(count kelgroup) groups, get dbl: $(count dbl) lists"
cat /proc/loadavg
before=()
if [ -n "${BEFORE:-}" ]; then
  b=$(realpath "$BEFORE")
  before=("$b --configDir cfg $kelgroup" "$b --configDir cfg $dbl")
  [ "$shared" -eq 0 ] || before+=("$b --configDir cfg $smb")
fi
(cd "$work" && HOME=$PWD FERROXCTL_SANDBOX=$settings hyperfine -N --warmup 3 --runs "${RUNS:-20}" \
  "${before[@]}" "$tool --configDir cfg $kelgroup" "$tool --configDir cfg get kelgroup" \
  "$tool --configDir cfg $dbl" "$tool --configDir cfg get dbl" "${smbs[@]}")
cat /proc/loadavg

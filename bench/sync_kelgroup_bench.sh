#!/usr/bin/env bash
# sync kelgroup of a generated organisation against a sandbox of its own:
# the first run (creates and member updates) and the converged second run,
# each with its wall time, the tool's own CPU time, and the calls it made.
#   bench/sync_kelgroup_bench.sh [MEMBERS] [GROUPS]     (default 2000 200)
# TOOL=path/to/ferroxctl-sandbox measures another build.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_sandbox.sh
bench_start build/bench-kelgroup-state "${1:-2000}" "${2:-200}"
for run in first second; do
  bench_run "$run" sync kelgroup -f data/kel-groups.yaml --skipConfirmation --outputYaml
done
echo "groups in the organisation: $(grep -c '^  - id:' "$(cat "$state/seed-dir")/people.yaml")"
uptime

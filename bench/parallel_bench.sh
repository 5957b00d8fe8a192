#!/usr/bin/env bash
# The first sync of a generated organisation with --parallel 1 and with
# --parallel N, each against a fresh sandbox of its own at the institution's
# pace (the provisioning service finishes a request after FINISH_MS, 1,500 by
# default; polls every 5 s and the 5 s pause after a new mailbox as built
# in), then a converged second run; the final directories (both suffixes,
# without what is handed out in order of arrival) and the requests the
# services received are compared between the two.
#   bench/parallel_bench.sh dbl MEMBERS LISTS [N]       sync dbl of LISTS generated lists
#   bench/parallel_bench.sh mailbox MEMBERS [N]         sync mailbox of every member
# ONLY=P runs --parallel P alone (two invocations, ONLY=1 and ONLY=N, may run
# side by side; the comparison is printed once both have finished). The waits
# may be scaled down for both runs alike: POLL and SETTLE (seconds, 5 each by
# default) and FINISH_MS. PREFIX names the state directories (build/bench-parallel-P);
# KEEP=1 leaves their sandboxes running.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=$1
members=$2
if [ "$kind" = dbl ]; then lists=$3; n=${4:-8}; else lists=0; n=${3:-8}; fi
export BENCH_SPEED="{\"provisioningFinishMs\": ${FINISH_MS:-1500}}"
source bench/bench_sandbox.sh
prefix=${PREFIX:-build/bench-parallel}
groups=$((members / 10 > 30 ? members / 10 : 30))
for p in ${ONLY:-1 $n}; do
  echo "== --parallel $p, $(cat /proc/loadavg)"
  if [ "$kind" = dbl ]; then
    bench_start "$prefix-$p" "$members" "$groups:$lists:0:0"
    for run in first second; do
      bench_run "$run" sync dbl -f data/distribution-lists --skipConfirmation --outputYaml \
        --noBrowser --parallel "$p"
    done
  else
    SETTLE=${SETTLE:-5} POLL=${POLL:-5} BENCH_KEEP=1 BENCH_PARALLEL=$p bench/sync_mailbox_bench.sh "$members" "$groups" \
      "$prefix-$p" | grep -v '^ *$'
    state=$prefix-$p
  fi
  # What the institution holds now and what it was asked, for the comparison.
  python3 - "$state" "$state/compare.json" <<'PY'
import json, os, re, subprocess, sys
s, out = sys.argv[1], sys.argv[2]
ldap = json.load(open(s + "/ldap/instance.json"))
entries = []
for suffix, dn in ((ldap["adSuffix"], ldap["adAdminDn"]), (ldap["accountsSuffix"], ldap["accountsAdminDn"])):
    text = subprocess.run(["ldapsearch", "-LLL", "-o", "ldif-wrap=no", "-H", ldap["uri"], "-x", "-D", dn,
                           "-w", ldap["adminPassword"], "-b", suffix, "(objectClass=*)", "*"],
                          env=dict(os.environ, LDAPTLS_CACERT=s + "/pki/ca.pem"), capture_output=True,
                          text=True, check=True).stdout
    for e in text.strip().split("\n\n"):
        lines = [l for l in e.split("\n") if not re.match(
            r"(whenCreated|whenChanged|gidNumber|uidNumber|userPassword|unicodePwd)::? ", l)]
        entries.append("\n".join(lines))
requests = []
for service in ("iam", "ferroxapi"):
    f = s + "/requests/%s.jsonl" % service
    if os.path.exists(f):
        for line in open(f):
            r = json.loads(line)
            requests.append(json.dumps([service, r.get("operation"), r.get("path"), r.get("body")], sort_keys=True))
json.dump({"entries": sorted(entries), "requests": sorted(requests)}, open(out, "w"))
PY
  [ -n "${KEEP:-}" ] || sandbox/ctl stop "$state" >/dev/null 2>&1 || true
done
[ -f "$prefix-1/compare.json" ] && [ -f "$prefix-$n/compare.json" ] || exit 0
python3 - "$prefix-1/compare.json" "$prefix-$n/compare.json" <<'PY'
import json, sys
a, b = (json.load(open(f)) for f in sys.argv[1:3])
print("directory entries: %d and %d, %s" % (len(a["entries"]), len(b["entries"]),
      "the same" if a["entries"] == b["entries"] else "DIFFERENT"))
print("requests received: %d and %d, %s" % (len(a["requests"]), len(b["requests"]),
      "the same" if a["requests"] == b["requests"] else "DIFFERENT"))
PY

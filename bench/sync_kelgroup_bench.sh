#!/usr/bin/env bash
# sync kelgroup of a generated organisation against a sandbox of its own:
# the first run (creates and member updates) and the converged second run,
# each with its wall time, the tool's own CPU time, and the calls it made.
#   bench/sync_kelgroup_bench.sh [MEMBERS] [GROUPS]     (default 2000 200)
set -euo pipefail
cd "$(dirname "$0")/.."
members=${1:-2000}
groups=${2:-200}
state=build/bench-kelgroup-state
rm -rf "$state"
FERROX_SANDBOX_ORG=$members:$groups FERROX_SANDBOX_BIN=build/ferrox-sandbox \
  sandbox/ctl start "$state" >/dev/null
trap 'sandbox/ctl stop "$state" >/dev/null' EXIT

work=$state/work
mkdir -p "$work/tmp" "$work/cfg"
cp -r "$(cat "$state/seed-dir")/data" "$work/data"
cp -r templates "$work/templates"
umask 077
python3 - "$state" "$work/cfg/config.yaml" <<'PY'
import json, sys, time
s = sys.argv[1]
ldap = json.load(open(s + "/ldap/instance.json"))
iam = json.load(open(s + "/iam/account.json"))
people = json.load(open(s + "/signin/service-account.json"))
keys = {"last_update_check": time.strftime("%a %b %-d %H:%M:%S %Z %Y"),
        "adusername": ldap["adUsername"], "adpassword": ldap["adPassword"],
        "iamusername": iam["username"], "iampassword": iam["password"],
        "peopleserviceaccountusername": people["username"],
        "peopleserviceaccountpassword": people["password"]}
open(sys.argv[2], "w").write("".join("%s: %s\n" % (k, json.dumps(v)) for k, v in keys.items()))
PY
settings=$PWD/$state/settings
tool=$PWD/build/ferroxctl-sandbox
iam_calls() {
  python3 - "$state" <<'PY'
import json, subprocess, sys
s = sys.argv[1]
o = json.load(open(s + "/settings/50-services.json"))["iamOrigin"]
a = json.load(open(s + "/iam/account.json"))
out = subprocess.run(["curl", "-sS", "--cacert", s + "/pki/ca.pem", "-u",
                      a["username"] + ":" + a["password"], o + "/_sandbox/calls"],
                     capture_output=True, text=True, check=True).stdout
print(out)
subprocess.run(["curl", "-sS", "-X", "DELETE", "--cacert", s + "/pki/ca.pem", "-u",
                a["username"] + ":" + a["password"], o + "/_sandbox/calls"], capture_output=True)
PY
}
people_calls() { cat "$state/people/calls.json" 2>/dev/null || echo '{}'; }
delta() {
  python3 -c 'import json,sys; a=json.loads(sys.argv[1]); b=json.loads(sys.argv[2]); print(json.dumps({k: b[k]-a.get(k,0) for k in b if b[k]-a.get(k,0)}))' "$1" "$2"
}
for run in first second; do
  before=$(people_calls)
  (cd "$work" && HOME=$PWD FERROXCTL_SANDBOX=$settings /usr/bin/time -f "$run: wall %e s, tool user %U s + system %S s" \
    "$tool" --configDir cfg sync kelgroup -f data/kel-groups.yaml --skipConfirmation --outputYaml \
    >"../$run.out" 2>"../$run.err") || { cat "$state/$run.err"; exit 1; }
  grep "Got a total" "$state/$run.out"
  tail -1 "$state/$run.err"
  echo "People calls: $(delta "$before" "$(people_calls)")"
  echo "IAM calls: $(iam_calls | head -1)"
done
echo "groups in the organisation: $(grep -c '^  - id:' "$(cat "$state/seed-dir")/people.yaml")"
uptime

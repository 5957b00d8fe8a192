# Shared by the sync benchmarks (sourced, from the tree's top): a sandbox of
# the benchmark's own with a generated organisation, an operator's working
# directory with its configuration, the sandbox's call counters, and one timed
# run of the tool.
#   bench_start STATE MEMBERS GROUPS[:LISTS:SHARED:CONTACTS]
#                                       start it; sets $state, $work, $settings, $tool;
#                                       $BENCH_SPEED (JSON, e.g. {"provisioningFinishMs": 1500})
#                                       becomes the sandbox's speed.json
#   bench_run NAME ARGS...              runs "$tool --configDir cfg ARGS" in $work,
#                                       prints the wall and CPU time and the calls
#                                       (People, IAM, provisioning, directory searches)
# $TOOL names another build of ferroxctl-sandbox (default build/ferroxctl-sandbox),
# $FERROX_SANDBOX_BIN another build of the sandbox's services.

bench_start() {
  state=$1
  rm -rf "$state"
  mkdir -p "$state"
  if [ -n "${BENCH_SPEED:-}" ]; then printf '%s\n' "$BENCH_SPEED" >"$state/speed.json"; fi
  FERROX_SANDBOX_ORG=$2:$3 FERROX_SANDBOX_BIN=${FERROX_SANDBOX_BIN:-build/ferrox-sandbox} \
    sandbox/ctl start "$state" >/dev/null
  # BENCH_KEEP leaves it running for the caller to read and stop.
  [ -n "${BENCH_KEEP:-}" ] || trap "\"$PWD/sandbox/ctl\" stop \"$PWD/$state\" >/dev/null" EXIT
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
  tool=$(realpath "${TOOL:-build/ferroxctl-sandbox}")
}

# The IAM service's counters since the last call, which clears them.
bench_iam_calls() {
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

# Searches the sandbox directory has logged (slapd's stats lines).
bench_searches() { grep -c ' SRCH base=' "$state/ldap/slapd.log" || true; }

bench_counts() { cat "$1" 2>/dev/null || echo '{}'; }

bench_delta() {
  python3 -c 'import json,sys; a=json.loads(sys.argv[1]); b=json.loads(sys.argv[2]); print(json.dumps({k: b[k]-a.get(k,0) for k in b if b[k]-a.get(k,0)}))' "$1" "$2"
}

bench_run() {
  local run=$1
  shift
  local people_before ferrox_before searches_before
  searches_before=$(bench_searches)
  people_before=$(bench_counts "$state/people/calls.json")
  ferrox_before=$(bench_counts "$state/calls/ferroxapi.json")
  (cd "$work" && HOME=$PWD FERROXCTL_SANDBOX=$settings /usr/bin/time -f "$run: wall %e s, tool user %U s + system %S s, peak %M kB" \
    "$tool" --configDir cfg "$@" >"../$run.out" 2>"../$run.err") || { cat "$state/$run.err"; exit 1; }
  grep "Got a total" "$state/$run.out" || true
  tail -1 "$state/$run.err"
  echo "People calls: $(bench_delta "$people_before" "$(bench_counts "$state/people/calls.json")")"
  echo "IAM calls: $(bench_iam_calls | head -1)"
  echo "provisioning calls: $(bench_delta "$ferrox_before" "$(bench_counts "$state/calls/ferroxapi.json")")"
  echo "directory searches (all of its clients): $(($(bench_searches) - searches_before))"
}

#!/usr/bin/env bash
# sync mailbox for every member of a generated organisation against a sandbox
# of its own: the first run (a persona, a mailbox, its passwords and the
# owner's mail per member) and the converged second run, each with its wall
# time, the tool's own CPU time, and the calls it made.
#   bench/sync_mailbox_bench.sh [MEMBERS] [GROUPS]     (default 2000 200)
# The pause after each new mailbox (setting mailboxSettleSeconds, 5 s in the
# product) is set to 0 here: 2,000 of them would be 2.8 hours of sleep and
# would hide the tool's own cost; SETTLE=5 restores it.
set -euo pipefail
cd "$(dirname "$0")/.."
members=${1:-2000}
groups=${2:-200}
state=build/bench-mailbox-state
rm -rf "$state"
FERROX_SANDBOX_ORG=$members:$groups FERROX_SANDBOX_BIN=build/ferrox-sandbox \
  sandbox/ctl start "$state" >/dev/null
trap 'sandbox/ctl stop "$state" >/dev/null' EXIT
printf '{"mailboxSettleSeconds": "%s"}\n' "${SETTLE:-0}" >"$state/settings/90-bench-mailbox.json"

work=$state/work
mkdir -p "$work/tmp" "$work/cfg" "$work/data"
seed=$(cat "$state/seed-dir")
cp -r templates "$work/templates"
umask 077
python3 - "$state" "$work" "$seed" <<'PY'
import json, subprocess, sys, time, unicodedata, yaml
s, work, seed = sys.argv[1:4]
# The organisation's general configuration, each record naming its
# organisation's top group (MORNA's: the whole organisation), and one mail
# service per record over the same group: every member with an institution
# account gets a mailbox of their organisation and one of MORNA.
general = yaml.safe_load(open(seed + "/data/mail-general-config.yaml"))
for g in general:
    g["memberGroups"] = ["morna-org" if g["orgKey"].lower() == "morna" else "morna-" + g["orgKey"].lower()]
open(work + "/data/mail-general-config.yaml", "w").write(yaml.safe_dump(general, sort_keys=False))
# Names the transliteration does not fold (Çağla, Zoë, García, Lê) give no
# valid address, and one such mailbox stops the run: the operator's remedy is
# a prestige name in the special configuration, here the name folded to
# ASCII with the account's number, for each organisation the member is in.
fold = {"Ö": "Oe", "ö": "oe", "Ä": "Ae", "ä": "ae", "Ü": "Ue", "ü": "ue", "é": "e", "è": "e",
        " ": "", "ç": "c", "ğ": "g", "ñ": "n", "á": "a", "ô": "o", "à": "a"}
people = yaml.safe_load(open(seed + "/people.yaml"))
parent = {g["id"]: g.get("parent") for g in people["groups"]}
orgs_of = {}  # user resource name -> organisation keys
for g in people["groups"]:
    chain, at = set(), g["id"]
    while at:
        chain.add(at)
        at = parent.get(at)
    keys = {c["orgKey"].lower() for c in general if chain & set(c["memberGroups"])}
    for m in g.get("members", []):
        orgs_of.setdefault(m, set()).update(keys)
special = {}
for u in people["users"]:
    name = "".join(fold.get(c, c) for c in u.get("givenName", "") + "." + u.get("familyName", ""))
    if name.isascii():
        continue
    plain = unicodedata.normalize("NFKD", name).encode("ascii", "ignore").decode().lower()
    plain += "".join(c for c in u["username"] if c.isdigit())
    for org in orgs_of.get(u["name"], ()):
        special[org + "-" + u["username"]] = {"prestigeName": plain}
open(work + "/data/mail-special-snowflakes.yaml", "w").write(yaml.safe_dump(special) if special else "{}\n")
services = [{"displayName": g["displayName"] + " members", "orgKey": g["orgKey"],
             "mailboxQuota": 1, "memberGroups": g["memberGroups"]} for g in general]
open(work + "/data/mail-service.yaml", "w").write(yaml.safe_dump(services, sort_keys=False))
ldap = json.load(open(s + "/ldap/instance.json"))
iam = json.load(open(s + "/iam/account.json"))
smtp = json.load(open(s + "/smtp/account.json"))
people = json.load(open(s + "/signin/service-account.json"))
keys = {"last_update_check": time.strftime("%a %b %-d %H:%M:%S %Z %Y"),
        "adusername": ldap["adUsername"], "adpassword": ldap["adPassword"],
        "iamusername": iam["username"], "iampassword": iam["password"],
        "peopleserviceaccountusername": people["username"],
        "peopleserviceaccountpassword": people["password"],
        "smtpfromemailaddress": smtp["from"], "smtpuser": smtp["username"],
        "smtppassword": smtp["password"]}
open(work + "/cfg/config.yaml", "w").write(
    "".join("%s: %s\n" % (k, json.dumps(v)) for k, v in keys.items()))
# The group of accounts the tool may edit, as the institution would create it.
o = [json.load(open(f)).get("iamOrigin") for f in sorted(__import__("glob").glob(s + "/settings/*.json"))]
origin = [x for x in o if x][-1]
subprocess.run(["curl", "-sS", "-o", "/dev/null", "--cacert", s + "/pki/ca.pem", "-u",
                iam["username"] + ":" + iam["password"], "-H", "Content-Type: application/json",
                "-X", "POST", origin + "/iam-ws-legacy/groupmgr/group", "-d",
                json.dumps({"name": "morna-temp-mailuser", "description": "Accounts ferroxctl may edit"})],
               check=True)
PY
settings=$PWD/$state/settings
tool=$PWD/build/ferroxctl-sandbox
iam_calls() {
  python3 - "$state" <<'PY'
import glob, json, subprocess, sys
s = sys.argv[1]
o = [json.load(open(f)).get("iamOrigin") for f in sorted(glob.glob(s + "/settings/*.json"))]
o = [x for x in o if x][-1]
a = json.load(open(s + "/iam/account.json"))
auth = ["--cacert", s + "/pki/ca.pem", "-u", a["username"] + ":" + a["password"]]
print(subprocess.run(["curl", "-sS"] + auth + [o + "/_sandbox/calls"],
                     capture_output=True, text=True, check=True).stdout.strip())
subprocess.run(["curl", "-sS", "-X", "DELETE"] + auth + [o + "/_sandbox/calls"], capture_output=True)
PY
}
counts() { cat "$state/$1" 2>/dev/null || echo '{}'; }
delta() {
  python3 -c 'import json,sys; a=json.loads(sys.argv[1]); b=json.loads(sys.argv[2]); print(json.dumps({k: b[k]-a.get(k,0) for k in b if b[k]-a.get(k,0)}))' "$1" "$2"
}
mails() { ls "$state/smtp/mail" 2>/dev/null | wc -l; }
iam_calls >/dev/null
for run in first second; do
  people=$(counts people/calls.json)
  ferrox=$(counts calls/ferroxapi.json)
  sent=$(mails)
  (cd "$work" && HOME=$PWD FERROXCTL_SANDBOX=$settings /usr/bin/time -f "$run: wall %e s, tool user %U s + system %S s" \
    "$tool" --configDir cfg sync mailbox --skipConfirmation --outputPasswords --outputYaml \
    >"../$run.out" 2>"../$run.err") || { tail -n 5 "$state/$run.out"; tail -n 3 "$state/$run.err"; exit 1; }
  grep "Got a total" "$state/$run.out" || true
  echo "created: $(grep -c '^Creating mailbox for user' "$state/$run.out" || true)," \
    "updated: $(grep -c '^Updating mailbox for user' "$state/$run.out" || true)," \
    "mails: $(($(mails) - sent))"
  tail -1 "$state/$run.err"
  echo "People calls: $(delta "$people" "$(counts people/calls.json)")"
  echo "Ferroxapi calls: $(delta "$ferrox" "$(counts calls/ferroxapi.json)")"
  echo "IAM calls: $(iam_calls)"
done
echo "password rows: $(($(wc -l <"$work/tmp/created_mailboxes.csv") - 1))"
uptime

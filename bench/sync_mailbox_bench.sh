#!/usr/bin/env bash
# sync mailbox for every member of a generated organisation against a sandbox
# of its own: the first run (a persona, a mailbox, its passwords and the
# owner's mail per member) and the converged second run, each with its wall
# time, the tool's own CPU time, and the calls it made.
#   bench/sync_mailbox_bench.sh [MEMBERS] [GROUPS] [STATE]     (default 2000 200)
# BENCH_PARALLEL=N runs both syncs with --parallel N.
# The pause after each new mailbox (setting mailboxSettleSeconds, 5 s in the
# product) is set to 0 here: 2,000 of them would be 2.8 hours of sleep and
# would hide the tool's own cost; SETTLE=5 restores it. POLL=N polls the
# provisioning service every N s (setting ferroxPollSeconds, 5 s built in).
set -euo pipefail
cd "$(dirname "$0")/.."
members=${1:-2000}
groups=${2:-200}
source bench/bench_sandbox.sh
bench_start "${3:-build/bench-mailbox-state}" "$members" "$groups"
printf '{"mailboxSettleSeconds": "%s", "ferroxPollSeconds": "%s"}\n' "${SETTLE:-0}" "${POLL:-5}" \
  >"$state/settings/90-bench-mailbox.json"
seed=$(cat "$state/seed-dir")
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
iam = json.load(open(s + "/iam/account.json"))
smtp = json.load(open(s + "/smtp/account.json"))
keys = {"smtpfromemailaddress": smtp["from"], "smtpuser": smtp["username"],
        "smtppassword": smtp["password"]}
open(work + "/cfg/config.yaml", "a").write(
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
mails() { ls "$state/smtp/mail" 2>/dev/null | wc -l; }
bench_iam_calls >/dev/null
for run in first second; do
  sent=$(mails)
  bench_run "$run" sync mailbox --skipConfirmation --outputPasswords --outputYaml --noBrowser \
    --parallel "${BENCH_PARALLEL:-1}"
  echo "created: $(grep -c '^Creating mailbox for user' "$state/$run.out" || true)," \
    "updated: $(grep -c '^Updating mailbox for user' "$state/$run.out" || true)," \
    "mails: $(($(mails) - sent))"
done
echo "password rows: $(($(wc -l <"$work/tmp/created_mailboxes.csv") - 1))"
uptime

#!/usr/bin/env bash
# sync dbl of LISTS generated distribution lists with MEMBERS members each
# against a sandbox of its own (generated organisation of 2,000 members and
# 200 groups): the first run (creates and member updates) and the converged
# second run, each with its wall time, the tool's own CPU time, and the calls
# it made.
#   bench/sync_dbl_bench.sh [LISTS] [MEMBERS]     (default 300 20)
# TOOL=path/to/ferroxctl-sandbox measures another build.
set -euo pipefail
cd "$(dirname "$0")/.."
lists=${1:-300}
members=${2:-20}
source bench/bench_sandbox.sh
bench_start build/bench-dbl-state 2000 200
mkdir -p "$work/data/dbl"
# Each list belongs to one member organisation: its owner is the board, its
# members some of the organisation's groups and, to make up MEMBERS, addresses
# of other members' accounts. The script works out from the organisation's
# own files what the tool should arrive at, so every list has MEMBERS distinct
# members and the check after the first run can compare.
python3 - "$(cat "$state/seed-dir")" "$work/data/dbl/lists.yaml" "$lists" "$members" \
  >"$state/expected.json" <<'PY'
import json, re, sys, yaml
seed, out, n_lists, n_members = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
people = yaml.safe_load(open(seed + "/people.yaml"))
username = {u["name"]: u["username"] for u in people["users"]}
accounts = {}  # lower-case account name -> its address
for entry in open(seed + "/org.ldif").read().split("\n\n"):
    cn = re.search(r"^cn: (.+)$", entry, re.M)
    mail = re.search(r"^mail: (.+)$", entry, re.M)
    if cn and mail and "OU=People" in entry.split("\n", 1)[0]:
        accounts[cn.group(1).lower()] = mail.group(1)
groups = {g["id"]: g for g in people["groups"]}
orgs = [g["id"] for g in people["groups"]
        if g.get("parent") == "morna-org" and g["type"] == "OU" and g.get("members")
        and (g["id"] + "-vs") in groups]
def tree(gid):
    return [g for g in people["groups"] if g["id"] == gid or g["id"].startswith(gid + "-")]
text, expected = [], {}
for i in range(n_lists):
    org = orgs[i % len(orgs)]
    key = org[len("morna-"):]
    teams = [g for g in tree(org) if g["id"] != org and g.get("members")]
    teams = teams[i // len(orgs) % len(teams):] + teams[:i // len(orgs) % len(teams)]
    # The organisation's groups (with their subgroups) while they fit, then addresses.
    names, users, chosen = [], set(), []
    for team in teams:
        more, more_users = list(names), set(users)
        for g in tree(team["id"]):
            for m in g.get("members", []):
                u = username[m]
                more_users.add(u)
                name = key + "-" + u if key + "-" + u in accounts else (u if u in accounts else None)
                if name and name not in more:
                    more.append(name)
        if len(more) <= n_members:
            names, users = more, more_users
            chosen.append(team["id"])
    pool = sorted({username[m] for g in tree(org) for m in g.get("members", [])} - users)
    pool += sorted(set(accounts) - set(pool) - users)
    emails = []
    for u in pool:
        if len(names) >= n_members:
            break
        if u in accounts and u not in names and accounts[u].endswith("@student.kel.example"):
            names.append(u)
            emails.append(accounts[u])
    ident = 500 + i
    expected["morna-dbl-%d" % ident] = sorted(names)
    text += ["- identifier: %d" % ident, "  type: groupMembers",
             "  displayName: %s list %d" % (groups[org]["displayName"], ident),
             "  primaryEmail: list%d@%s.morna.example" % (ident, key),
             "  emailAliases: [list%d.alias@%s.morna.example]" % (ident, key),
             "  orgKey: %s" % key, "  ownerGroup: %s-vs" % org,
             "  memberGroups: [%s]" % ", ".join(chosen),
             "  memberEmails: [%s]" % ", ".join(emails)]
open(out, "w").write("\n".join(text) + "\n")
json.dump(expected, sys.stdout)
PY
for run in first second; do
  bench_run "$run" sync dbl -f data/dbl --skipConfirmation --outputYaml
done
# What the directory holds now, against what the organisation's files say.
python3 - "$state" <<'PY'
import base64, json, os, re, subprocess, sys
s = sys.argv[1]
ldap = json.load(open(s + "/ldap/instance.json"))
expected = json.load(open(s + "/expected.json"))
ad = ldap["adSuffix"]
out = subprocess.run(
    ["ldapsearch", "-LLL", "-o", "ldif-wrap=no", "-H", "ldaps://127.0.0.1:%s" % ldap["port"], "-x",
     "-D", "CN=%s,OU=ServiceAccounts,OU=MORNA,%s" % (ldap["adUsername"], ad), "-w", ldap["adPassword"],
     "-b", "OU=Lists,OU=MORNA," + ad, "-s", "one", "(cn=morna-dbl-*)", "cn", "member"],
    env=dict(os.environ, LDAPTLS_CACERT=s + "/pki/ca.pem", LDAPTLS_REQCERT="demand"),
    capture_output=True, text=True, check=True).stdout
found = {}
for entry in out.strip().split("\n\n"):
    cn = re.search(r"^cn: (.+)$", entry, re.M).group(1)
    dns = [base64.b64decode(v).decode() if colon else v
           for colon, v in re.findall(r"^member:(:?) (.+)$", entry, re.M)]
    found[cn] = sorted(re.match(r"(?i)cn=([^,]+),", d).group(1).lower() for d in dns)
same = sum(1 for k, v in expected.items() if found.get(k) == v)
for k, v in expected.items():
    if found.get(k) != v:
        print("%s: expected %s, found %s" % (k, v, found.get(k)))
        break
print("lists: %d expected with %s members each, %d in the directory, %d of them with exactly "
      "the expected members" % (len(expected), "/".join(map(str, sorted({len(v) for v in expected.values()}))),
                                len(found), same))
PY
uptime

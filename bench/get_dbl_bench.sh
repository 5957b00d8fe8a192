#!/usr/bin/env bash
# `get dbl` over 10,000 lists against ldapsearch of the same request, in one
# hyperfine run. Starts its own sandbox (state in build/bench-state) and a
# private slapd holding the seed plus the generated lists. Both sides read in
# pages of 1,000 (the server, like AD, ends an unpaged search there).
#   [BEFORE=older/ferroxctl-sandbox] [RUNS=20] bench/get_dbl_bench.sh [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-10000}
state=build/bench-state
FERROX_SANDBOX_BIN=build/ferrox-sandbox sandbox/ctl start "$state" >/dev/null
slapd_dir=$state/bench-slapd
trap 'sandbox/ldap/slapd-instance stop "$slapd_dir"; sandbox/ctl stop "$state" >/dev/null' EXIT

python3 - "$count" >"$state/lists.ldif" <<'PY'
import sys
base = "OU=Lists,OU=MORNA,dc=ad,dc=kel,dc=example"
for i in range(int(sys.argv[1])):
    name = "morna-bench-%05d" % i
    print("dn: CN=%s,%s" % (name, base))
    print("objectClass: top\nobjectClass: group")
    print("cn: %s\nname: %s" % (name, name))
    print("displayName: Bench list %d\ndescription: generated list %d" % (i, i))
    print("mail: %s@morna.example" % name)
    print("proxyAddresses: SMTP:%s@morna.example" % name)
    print("proxyAddresses: smtp:alias-%d@morna.example" % i)
    print("proxyAddresses: smtp:%s@kel.example" % name)
    print("gidNumber: %d" % (70000 + i))
    print("whenCreated: 20240131143022.0Z\nwhenChanged: 20240601080000.0Z")
    for m in range(5):
        print("member: CN=user%d,OU=People,dc=ad,dc=kel,dc=example" % ((i * 7 + m) % 3000))
    print()
PY
sandbox/ldap/slapd-instance start "$slapd_dir" "$state/pki/server.pem" "$state/pki/server.key" \
  "$state/lists.ldif"
field() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$slapd_dir/instance.json" "$1"; }
port=$(field port)
user=$(field adUsername)
pass=$(field adPassword)

# The sandbox's settings pointed at the bench server; a configuration whose
# day's update check is done.
settings=$state/bench-settings
rm -rf "$settings" && cp -r "$state/settings" "$settings"
printf '{"adPort": "%s", "kelLdapPort": "%s"}\n' "$port" "$port" >"$settings/99-bench.json"
config=$state/bench-config
mkdir -p "$config"
umask 077
printf "last_update_check: '%s'\nadusername: %s\nadpassword: %s\n" \
  "$(date '+%a %b %-d %H:%M:%S %Z %Y')" "$user" "$pass" >"$config/config.yaml"
# ldapsearch trusts what ferroxctl trusts: the platform bundle (its default
# here, TLS_CACERT in ldap.conf) plus the sandbox CA in place of the
# institution root.
cat /etc/ssl/certs/ca-certificates.crt "$state/pki/ca.pem" >"$state/bench-trust.pem"
export FERROXCTL_SANDBOX=$settings LDAPTLS_CACERT=$state/bench-trust.pem LDAPTLS_REQCERT=demand

lines=$(build/ferroxctl-sandbox --configDir "$config" get dbl | grep -c 'kelName: morna-bench-')
echo "get dbl lists $lines generated lists"

# BEFORE=path/to/an/older/ferroxctl-sandbox adds that build to the same run.
before=()
if [ -n "${BEFORE:-}" ]; then
  before=(-n "ferroxctl get dbl (before)" "$BEFORE --configDir $config get dbl")
fi
attrs="cn displayName givenName sn mail proxyAddresses whenChanged whenCreated msExchHideFromAddressLists gidNumber name member description"
filter='(&(objectClass=group)(&(cn=morna-*)(!(cn=morna-smb*))))'
hyperfine -N --warmup 3 --runs "${RUNS:-20}" --export-markdown "$state/get-dbl.md" \
  "${before[@]}" -n "ferroxctl get dbl" "build/ferroxctl-sandbox --configDir $config get dbl" \
  -n "ldapsearch" "ldapsearch -LLL -E pr=1000/noprompt -H ldaps://127.0.0.1:$port -x -D CN=$user,OU=ServiceAccounts,OU=MORNA,dc=ad,dc=kel,dc=example -w $pass -b OU=Lists,OU=MORNA,dc=ad,dc=kel,dc=example -s one $filter $attrs"

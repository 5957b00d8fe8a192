# The institution's directory: a real slapd, LDAPS only, on a free loopback
# port (sandbox/ldap/slapd-instance), with its certificate from the sandbox CA.

part_start_slapd() {
  local dir="$state/ldap"
  # The organisation's accounts and groups come with its seed (sandbox/ctl).
  "$here/ldap/slapd-instance" start "$dir" "$state/pki/server.pem" "$state/pki/server.key" \
    "$seed_dir/org.ldif"
  python3 - "$dir/instance.json" "$state/pki/ca.pem" "$state/settings/20-ldap.json" <<'PY'
import json, os, sys
inst = json.load(open(sys.argv[1]))
ad = inst["adSuffix"]
settings = {
    "adHost": inst["host"],
    "adPort": inst["port"],
    "adDirectoryRoot": ad,
    "adServiceAccountContainer": "OU=ServiceAccounts,OU=MORNA," + ad,
    "adListsContainer": "OU=Lists,OU=MORNA," + ad,
    "adContactsContainer": "OU=Contacts,OU=MORNA," + ad,
    "kelRootCertificateFile": sys.argv[2],
    "kelLdapHost": inst["host"],
    "kelLdapPort": inst["port"],
    "kelLdapBaseDn": "ou=people," + inst["accountsSuffix"],
}
tmp = sys.argv[3] + ".tmp"
with open(tmp, "w") as f:
    json.dump(settings, f, indent=2)
    f.write("\n")
os.rename(tmp, sys.argv[3])
PY
  log "slapd listening on ldaps://127.0.0.1:$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$dir/instance.json")"
}

part_stop_slapd() {
  "$here/ldap/slapd-instance" stop "$state/ldap"
  rm -f "$state/settings/20-ldap.json"
}

# The organisation's sign-in server: a certified OpenID provider (sandbox/oidc),
# with the seeded service account of the simulated one as its confidential
# client. The tool's keycloakDomain points at it; the simulated sign-in server
# stays for tests that need a misbehaving one. FERROX_SANDBOX_OIDC=0 leaves
# it out (a rehearsal signs in with the service account only, and needs no
# Node.js): keycloakDomain then names the simulated server.

part_start_oidc() {
  [ "${FERROX_SANDBOX_OIDC:-1}" = 0 ] && return 0
  "$here/oidc/ctl" start "$state/oidc" "$state/pki/server.pem" "$state/pki/server.key" \
    "$state/signin/service-account.json"
  python3 - "$state/oidc/provider.json" "$state/settings/60-oidc.json" <<'PY'
import json, os, sys
provider = json.load(open(sys.argv[1]))
tmp = sys.argv[2] + ".tmp"
with open(tmp, "w") as f:
    json.dump({"keycloakDomain": provider["keycloakDomain"]}, f, indent=2)
    f.write("\n")
os.rename(tmp, sys.argv[2])
PY
  log "OpenID provider at $(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["issuer"])' "$state/oidc/provider.json")"
}

part_stop_oidc() {
  "$here/oidc/ctl" stop "$state/oidc"
  rm -f "$state/settings/60-oidc.json"
}

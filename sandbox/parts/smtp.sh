# The institution's mail submission server: Debian's aiosmtpd
# (sandbox/smtp/server.py) with STARTTLS and AUTH for a seeded account;
# received mails are kept in STATE/smtp/mail/ for tests to read.

part_start_smtp() {
  local dir="$state/smtp"
  if pid_alive "$dir/server.pid"; then log "smtp already running"; return 0; fi
  mkdir -p "$dir/mail"
  chmod 700 "$dir"
  rm -f "$dir/server.json" "$dir"/mail/*.json
  if [ ! -f "$dir/account.json" ]; then
    (umask 077; printf '{"username": "morna-mailer", "password": "%s", "from": "it@morna.example"}\n' \
      "$(openssl rand -hex 18)" >"$dir/account.json")
  fi
  /usr/bin/python3 "$here/smtp/server.py" --dir "$dir" --cert "$state/pki/server.pem" \
    --key "$state/pki/server.key" >"$state/logs/smtp.log" 2>&1 &
  echo $! >"$dir/server.pid"
  # Ready is the file the server writes once it listens, not a time.
  while [ ! -f "$dir/server.json" ]; do
    if ! pid_alive "$dir/server.pid"; then log "smtp failed to start:"; cat "$state/logs/smtp.log"; return 1; fi
    sleep 0.05
  done
  /usr/bin/python3 - "$dir/server.json" "$state/settings/30-smtp.json" <<'PY'
import json, os, sys
server = json.load(open(sys.argv[1]))
settings = {"mailSubmissionHost": server["host"], "mailSubmissionPort": server["port"]}
tmp = sys.argv[2] + ".tmp"
with open(tmp, "w") as f:
    json.dump(settings, f, indent=2)
    f.write("\n")
os.rename(tmp, sys.argv[2])
PY
  log "smtp listening on 127.0.0.1:$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$dir/server.json")"
}

part_stop_smtp() {
  stop_pidfile "$state/smtp/server.pid"
  rm -f "$state/settings/30-smtp.json"
}

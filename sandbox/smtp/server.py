#!/usr/bin/python3
"""The institution's mail submission server of the sandbox: Debian's aiosmtpd
on a free loopback port, STARTTLS with the sandbox certificate (required
before AUTH and before mail), AUTH PLAIN/LOGIN with the account of
DIR/account.json, and every accepted message kept as DIR/mail/NNNN.json
({"mail_from", "rcpt_tos", "login", "content"}) for tests to read.

    server.py --dir DIR --cert CERT --key KEY [--no-tls]

Writes DIR/server.json ({"host", "port"}) once it accepts connections and
runs until SIGTERM. --no-tls offers no STARTTLS at all (and so no AUTH),
for tests of a server that would take credentials in the clear.
"""
import argparse
import json
import os
import signal
import socket
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def write_atomically(path, text, mode=0o600):
    tmp = path + ".tmp"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
    with os.fdopen(fd, "w") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.rename(tmp, path)


class Keeper:
    def __init__(self, directory):
        self.directory = os.path.join(directory, "mail")
        os.makedirs(self.directory, exist_ok=True)
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            n = len([f for f in os.listdir(self.directory) if f.endswith(".json")]) + 1
            login = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None
            record = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "login": login,
                # the client's end of the connection: mails sent over one
                # connection share it
                "peer": "%s:%s" % tuple(session.peer[:2]),
                "content": envelope.original_content.decode("utf-8", "surrogateescape"),
            }
            write_atomically(os.path.join(self.directory, "%04d.json" % n), json.dumps(record, indent=2) + "\n")
        return "250 Message accepted for delivery"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--no-tls", action="store_true")
    a = p.parse_args()
    account = json.load(open(os.path.join(a.dir, "account.json")))

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == account["username"]
              and auth_data.password.decode() == account["password"])
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    options = {"authenticator": authenticate, "auth_required": True}
    if not a.no_tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)
        options.update(tls_context=context, require_starttls=True, auth_require_tls=True)
    else:
        options.update(auth_require_tls=False)
    port = free_port()
    controller = Controller(Keeper(a.dir), hostname="127.0.0.1", port=port,
                            server_hostname="localhost", **options)
    controller.start()
    write_atomically(os.path.join(a.dir, "server.json"),
                     json.dumps({"host": "localhost", "port": str(port)}) + "\n", 0o644)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()

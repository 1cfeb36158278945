#!/usr/bin/python3
"""A real FTP server for the tests: pyftpdlib on 127.0.0.1, any free port.

Prints "PORT <n>" once it listens, then "CMD <command line>" for every command
a client sends (the password of PASS masked), so that a test can wait for a
command and check their order. Stops on SIGTERM or when standard input closes.

  --root DIR          the one user's home folder
  --port N            listen on port N (default: any free port), so that a
                      server started again is found where it was
  --user U --password P
  --tls CERT KEY      explicit FTP over TLS (AUTH TLS), required on both channels
  --rate BYTES        at most BYTES per second on each data connection
  --no-mlst           do not offer MLSD (LIST only)
  --stall             STOR and RETR are printed and then never answered nor
                      carried out: a server that took the data connection and
                      went silent
"""
import argparse
import os
import signal
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user", default="u")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--rate", type=int, default=0)
    parser.add_argument("--no-mlst", action="store_true")
    parser.add_argument("--stall", action="store_true")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    base = TLS_FTPHandler if args.tls else FTPHandler

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            shown = "PASS ****" if cmd == "PASS" else line
            sys.stdout.write("CMD %s\n" % shown)
            sys.stdout.flush()
            if args.stall and cmd in ("STOR", "RETR"):
                return None
            return super().pre_process_command(line, cmd, arg)

    Handler.authorizer = authorizer
    Handler.passive_ports = None
    Handler.permit_foreign_addresses = False
    if args.no_mlst:
        Handler.proto_cmds = {k: v for k, v in base.proto_cmds.items()
                              if k not in ("MLSD", "MLST")}
    if args.tls:
        Handler.certfile = args.tls[0]
        Handler.keyfile = args.tls[1]
        Handler.tls_control_required = True
        Handler.tls_data_required = True

        # pyftpdlib 1.5.7 closes a data connection whose TLS handshake
        # starts before the transfer command, which is what curl does
        # (fixed upstream in later versions): stay readable meanwhile.
        class TlsDtp(TLS_DTPHandler):
            def readable(self):
                return self._ssl_accepting or super().readable()

        Handler.dtp_handler = TlsDtp
    if args.rate:
        class Dtp(ThrottledDTPHandler):
            read_limit = args.rate
            write_limit = args.rate
        Handler.dtp_handler = Dtp

    server = FTPServer(("127.0.0.1", args.port), Handler)
    server.max_cons = 64
    sys.stdout.write("PORT %d\n" % server.address[1])
    sys.stdout.flush()

    def stop(*_):
        server.close_all()
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    # The test's end of the pipe closing means the test is gone.
    threading.Thread(target=lambda: (sys.stdin.read(), stop()), daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()

"""pyftpdlib as a benchmark peer: anonymous with every right over ROOT,
passive ports in a range, on 127.0.0.1. Prints the port it listens on."""

import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--passive", required=True, help="FIRST-LAST")
    parser.add_argument("--max-connections", type=int, default=2000)
    args = parser.parse_args()

    # Per-command log lines would time the logger, not the server.
    logging.basicConfig(level=logging.ERROR)
    logging.getLogger("pyftpdlib").setLevel(logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(args.root, perm="elradfmwMT")
    first, last = (int(x) for x in args.passive.split("-"))
    handler = type("BenchHandler", (FTPHandler,), {})
    handler.authorizer = authorizer
    handler.passive_ports = range(first, last + 1)
    handler.banner = "pyftpdlib ready"
    server = FTPServer(("127.0.0.1", args.port), handler)
    server.max_cons = args.max_connections
    server.max_cons_per_ip = 0
    print("listening on port %d" % server.address[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()

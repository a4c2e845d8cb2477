"""Node's basic-ftp against the real server: list(), lastMod(),
downloadToDir() and uploadFromDir() with nested, spaced and Cyrillic names,
over IPv4 and IPv6. The package is pinned in basic_ftp/package-lock.json and
installed there by scripts/install-deps.sh (npm ci)."""

import datetime
import json
import os
import re
import unittest

import clients
from clients import PASSWORD, SERVED, UPLOADED, USER

PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "basic_ftp")


def parse_time(text):
    return int(datetime.datetime.fromisoformat(re.sub(r"\.\d+", "", text).replace("Z", "+00:00")).timestamp())


class BasicFtp(clients.ClientTest):
    def setUp(self):
        super().setUp()
        self.require("node", "Node.js comes with the machine image; Debian's npm conflicts with it")
        if not os.path.isfile(os.path.join(PACKAGE, "node_modules", "basic-ftp", "package.json")):
            message = "basic-ftp is not installed (scripts/install-deps.sh runs npm ci in %s)" % PACKAGE
            if clients.IN_CI:
                self.fail(message)
            self.skipTest(message)

    def client(self, host, operation, *args):
        result = self.run_client(["node", os.path.join(PACKAGE, "client.js"), host, str(self.port), USER,
                                  PASSWORD, operation, *args])
        return json.loads(result.stdout)

    def test_basic_ftp(self):
        for host in self.hosts():
            with self.step("list", host, needs=("ls-options",)):
                listed = {e["name"]: e for e in self.client(host, "list", "/pub")}
                tops = {rel.split("/")[0] for rel in SERVED}
                self.assertEqual(sorted(listed), sorted(tops))
                for name in tops:
                    entry = listed[name]
                    if name in SERVED:
                        self.assertEqual((entry["type"], entry["size"]), ("file", len(SERVED[name][0])), name)
                    else:
                        self.assertEqual(entry["type"], "dir", name)
            with self.step("list times", host, needs=("ls-options", "mlsd")):
                for name in tops & set(SERVED):
                    self.assertEqual(parse_time(listed[name]["modifiedAt"]), SERVED[name][1], name)

            with self.step("lastMod", host, needs=("mdtm",)):
                for rel, (_, mtime) in SERVED.items():
                    self.assertEqual(parse_time(self.client(host, "lastMod", "/pub/" + rel)), mtime, rel)

            down = self.local("down-" + host)
            with self.step("downloadToDir", host, needs=("ls-options",)):
                self.client(host, "downloadToDir", down, "/pub")
                self.assertTree(down, SERVED, times=None)

            up = self.local("up-" + host)
            clients.write_tree(up, UPLOADED)
            remote = "basic-ftp " + host.replace(":", "_")
            with self.step("uploadFromDir", host):
                self.client(host, "uploadFromDir", up, "/drop/" + remote)
                self.assertTree(self.dropped(remote), UPLOADED, times=None)


if __name__ == "__main__":
    unittest.main()

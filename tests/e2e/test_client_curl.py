"""curl against the real server: a listing, downloads that keep the remote
times (-R, MDTM), uploads that make their folders, over IPv4 and IPv6."""

import os
import unittest
from urllib.parse import quote

import clients
from clients import PASSWORD, SERVED, UPLOADED, USER, host_in_url


class Curl(clients.ClientTest):
    programs = ("curl",)

    def url(self, host, path):
        return "ftp://%s:%s@%s:%d%s" % (USER, PASSWORD, host_in_url(host), self.port, quote(path))

    def curl(self, *args):
        return self.run_client(["curl", "-sS", "--globoff", "--max-time", "30", *args])

    def test_curl(self):
        for host in self.hosts():
            with self.step("list", host):
                names = self.curl("--list-only", self.url(host, "/pub/")).stdout.splitlines()
                self.assertEqual(sorted(names), sorted({rel.split("/")[0] for rel in SERVED}))
            down = self.local("down-" + host)
            with self.step("download", host):
                for rel in SERVED:
                    target = os.path.join(down, rel)
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    self.curl("--remote-time", "-o", target, self.url(host, "/pub/" + rel))
                self.assertTree(down, SERVED, times=None)
            with self.step("remote times kept", host, needs=("mdtm",)):
                self.assertTree(down, SERVED, times="exact")
            with self.step("upload", host):
                source = self.local("up-" + host)
                clients.write_tree(source, UPLOADED)
                folder = "curl " + host.replace(":", "_")
                for rel in UPLOADED:
                    self.curl("--ftp-create-dirs", "-T", os.path.join(source, rel),
                              self.url(host, "/drop/%s/%s" % (folder, rel)))
                self.assertTree(self.dropped(folder), UPLOADED, times=None)


if __name__ == "__main__":
    unittest.main()

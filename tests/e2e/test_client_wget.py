"""wget against the real server: a recursive download of a share with
nested, spaced and Cyrillic names; the times come from the listing."""

import unittest

import clients
from clients import PASSWORD, SERVED, USER, host_in_url


class Wget(clients.ClientTest):
    programs = ("wget",)

    def test_wget(self):
        for host in self.hosts():
            result = None
            with self.step("recursive download", host):
                target = self.local("down-" + host)
                url = "ftp://%s:%s@%s:%d/pub/" % (USER, PASSWORD, host_in_url(host), self.port)
                result = self.run_client(["wget", "--no-verbose", "--tries=1", "--timeout=20", "--recursive",
                                          "--no-host-directories", "--cut-dirs=1", "--restrict-file-names=nocontrol",
                                          "--directory-prefix", target, url])
                self.assertTree(target, SERVED, times="listing")
            with self.step("listing type matches SYST", host, needs=("unix-syst",)):
                self.assertIsNotNone(result, "no download to look at")
                self.assertFalse("Unsupported listing type" in result.stderr, "wget: Unsupported listing type")


if __name__ == "__main__":
    unittest.main()

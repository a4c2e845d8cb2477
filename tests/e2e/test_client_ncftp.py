"""ncftp against the real server: ncftpls, a recursive ncftpget and a
recursive ncftpput (times kept with SITE UTIME) with nested, spaced and
Cyrillic names. ncftpget exits 0 even when it fetched nothing, so the files
are what counts. IPv4 only: ncftp 3.2 does not speak IPv6."""

import os
import unittest

import clients
from clients import PASSWORD, SERVED, UPLOADED, USER, host_in_url


class Ncftp(clients.ClientTest):
    programs = ("ncftpls", "ncftpget", "ncftpput")
    ipv6 = False  # ncftp 3.2 resolves IPv4 host names only

    def login(self, host):
        return ["-u", USER, "-p", PASSWORD, "-P", str(self.port), "-t", "20"]

    def test_ncftp(self):
        for host in self.hosts():
            with self.step("ncftpls", host, needs=("ls-options",)):
                out = self.run_client(["ncftpls", *self.login(host), "-1",
                                       "ftp://%s/pub/" % host_in_url(host)]).stdout
                self.assertEqual(sorted(out.splitlines()), sorted({rel.split("/")[0] for rel in SERVED}))
            down = self.local("down-" + host)
            os.makedirs(down)
            with self.step("ncftpget -R", host, needs=("ls-options", "stat-reply")):
                self.run_client(["ncftpget", *self.login(host), "-R", host, down, "/pub"])
                self.assertTree(os.path.join(down, "pub"), SERVED, times=None)
            with self.step("ncftpget keeps times", host, needs=("ls-options", "stat-reply", "mdtm")):
                self.assertTree(os.path.join(down, "pub"), SERVED, times="exact")
            up = self.local("up-" + host, "ncftp " + host.replace(":", "_"))
            clients.write_tree(up, UPLOADED)
            with self.step("ncftpput -R", host):
                # -y: keep the times with SITE UTIME
                self.run_client(["ncftpput", *self.login(host), "-R", "-y", host, "/drop", up])
                self.assertTree(self.dropped(os.path.basename(up)), UPLOADED, times=None)
            with self.step("ncftpput keeps times", host, needs=("mfmt",)):
                self.assertTree(self.dropped(os.path.basename(up)), UPLOADED, times="exact")


if __name__ == "__main__":
    unittest.main()

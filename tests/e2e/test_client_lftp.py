"""lftp against the real server: `mirror` down and up (`mirror -R`) with
nested, spaced and Cyrillic names, times kept both ways."""

import unittest

import clients
from clients import PASSWORD, SERVED, UPLOADED, USER, host_in_url


class Lftp(clients.ClientTest):
    programs = ("lftp",)

    def lftp(self, host, commands):
        # lftp takes the TLS the server offers; the server's own certificate is
        # self-signed, so lftp is told not to verify it, as a user would.
        script = ("set net:max-retries 1; set net:timeout 10; set net:reconnect-interval-base 1; "
                  "set cmd:fail-exit yes; set ssl:verify-certificate no; %s; quit" % commands)
        return self.run_client(["lftp", "-u", "%s,%s" % (USER, PASSWORD), "-e", script,
                                "ftp://%s:%d" % (host_in_url(host), self.port)])

    def test_lftp_mirror(self):
        for host in self.hosts():
            down = self.local("down-" + host)
            with self.step("mirror", host):
                self.lftp(host, 'mirror /pub "%s"' % down)
                # Times from a listing are read as UTC (ftp:timezone), so
                # only MDTM or MLSD can keep them.
                self.assertTree(down, SERVED, times=None)
            with self.step("mirror keeps exact times", host, needs=("mdtm",)):
                self.assertTree(down, SERVED, times="exact")
            up = self.local("up-" + host)
            clients.write_tree(up, UPLOADED)
            remote = "lftp " + host.replace(":", "_")
            with self.step("mirror -R", host):
                self.lftp(host, 'mirror -R "%s" "/drop/%s"' % (up, remote))
                self.assertTree(self.dropped(remote), UPLOADED, times=None)
            with self.step("mirror -R keeps times", host, needs=("mfmt",)):
                self.assertTree(self.dropped(remote), UPLOADED, times="exact")


if __name__ == "__main__":
    unittest.main()

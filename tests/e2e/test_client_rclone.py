"""rclone against the real server through an on-the-fly remote: `lsjson -R`,
`copy` down and up with nested, spaced and Cyrillic names, and `check`, over
IPv4 and IPv6."""

import datetime
import json
import re
import unittest

import clients
from clients import PASSWORD, SERVED, UPLOADED, USER, host_in_url


def parse_time(text):
    """Seconds since the epoch of an lsjson ModTime (RFC 3339, nanoseconds)."""
    return int(datetime.datetime.fromisoformat(re.sub(r"\.\d+", "", text).replace("Z", "+00:00")).timestamp())


class Rclone(clients.ClientTest):
    programs = ("rclone",)

    def rclone(self, *args):
        config = self.local("rclone.conf")
        open(config, "a").close()
        return self.run_client(["rclone", "--config", config, "--retries", "1",
                                "--low-level-retries", "1", "--contimeout", "10s", "--timeout", "20s", *args])

    def remote(self, host, path):
        if not hasattr(self, "_obscured"):
            self._obscured = self.rclone("obscure", PASSWORD).stdout.strip()
        # rclone joins host and port as they are, so an IPv6 address goes in
        # brackets, and quoted, since its colons would end the remote's name.
        return ':ftp,host="%s",port=%d,user=%s,pass=%s:%s' % (host_in_url(host), self.port, USER,
                                                               self._obscured, path)

    def test_rclone(self):
        for host in self.hosts():
            with self.step("lsjson -R", host, needs=("unix-listing",)):
                entries = json.loads(self.rclone("lsjson", "-R", self.remote(host, "/pub")).stdout)
                files = {e["Path"]: e for e in entries if not e["IsDir"]}
                self.assertEqual(sorted(files), sorted(SERVED))
                for rel, (content, mtime) in SERVED.items():
                    self.assertEqual(files[rel]["Size"], len(content), rel)
                folders = {e["Path"] for e in entries if e["IsDir"]}
                self.assertEqual(folders, {"nested", "nested/deeper", "Папка с пробелом"})
            with self.step("lsjson times", host, needs=("unix-listing", "mlsd")):
                for rel, (_, mtime) in SERVED.items():
                    self.assertEqual(parse_time(files[rel]["ModTime"]), mtime, rel)

            down = self.local("down-" + host)
            with self.step("copy down and check", host, needs=("unix-listing",)):
                self.rclone("copy", self.remote(host, "/pub"), down)
                self.assertTree(down, SERVED, times=None)  # times from a listing are read as UTC
                self.rclone("check", down, self.remote(host, "/pub"))
            with self.step("copy down keeps exact times", host, needs=("unix-listing", "mlsd")):
                self.assertTree(down, SERVED, times="exact")

            up = self.local("up-" + host)
            clients.write_tree(up, UPLOADED)
            remote = "rclone " + host.replace(":", "_")
            with self.step("copy up and check", host, needs=("unix-listing",)):
                self.rclone("copy", up, self.remote(host, "/drop/" + remote))
                self.assertTree(self.dropped(remote), UPLOADED, times=None)
                self.rclone("check", up, self.remote(host, "/drop/" + remote))
            with self.step("copy up keeps times", host, needs=("mfmt",)):
                self.assertTree(self.dropped(remote), UPLOADED, times="exact")


if __name__ == "__main__":
    unittest.main()

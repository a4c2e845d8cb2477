"""gio (the desktop's file layer, gvfs) against the real server, in a D-Bus
session of its own: mount with a password, list, file times as the desktop
shows them, copies down and up with spaced and Cyrillic names, over IPv4 and
IPv6. Skips when no D-Bus session can start here."""

import os
import re
import signal
import subprocess
import unittest
from urllib.parse import quote

import clients
from clients import PASSWORD, SERVED, UPLOADED, USER, host_in_url


class Gio(clients.ClientTest):
    programs = ("gio", "dbus-daemon")

    def setUp(self):
        super().setUp()
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--nopidfile", "--print-address=1",
                              "--print-pid=1"], capture_output=True, text=True, env=self.env(), timeout=20)
        lines = bus.stdout.split()
        if bus.returncode != 0 or len(lines) < 2:
            self.skipTest("no D-Bus session could start: %s" % bus.stderr.strip())
        self.bus_address, bus_pid = lines[0], int(lines[1])
        self.addCleanup(os.kill, bus_pid, signal.SIGTERM)

    def env(self, **extra):
        if hasattr(self, "bus_address"):
            extra.setdefault("DBUS_SESSION_BUS_ADDRESS", self.bus_address)
        # Only the FTP backend is wanted: no disk, phone or camera monitors.
        extra.setdefault("GVFS_REMOTE_VOLUME_MONITOR_IGNORE", "1")
        return super().env(**extra)

    def gio(self, *args, stdin=None):
        command = ["timeout", "-k", "5", str(clients.CLIENT_TIMEOUT), "gio", *args]
        result = subprocess.run(command, input=stdin, capture_output=True, text=True, env=self.env(),
                                cwd=self.scratch, timeout=clients.CLIENT_TIMEOUT + 15)
        if result.returncode != 0:
            self.fail("gio %s exited with %d: %s" % (args[0], result.returncode, result.stderr[-2000:]))
        return result.stdout

    def test_gio(self):
        for host in self.hosts():
            root = "ftp://%s@%s:%d" % (USER, host_in_url(host), self.port)

            def uri(path, root=root):
                return root + quote(path)

            with self.step("mount", host):
                self.gio("mount", root + "/", stdin=PASSWORD + "\n")
                self.addCleanup(subprocess.run, ["gio", "mount", "-u", root + "/"], env=self.env(),
                                capture_output=True, timeout=30)
            with self.step("list", host):
                names = self.gio("list", uri("/pub/")).splitlines()
                self.assertEqual(sorted(names), sorted({rel.split("/")[0] for rel in SERVED}))
            with self.step("times shown", host):
                for rel, (_, mtime) in SERVED.items():
                    info = self.gio("info", "-a", "time::modified", uri("/pub/" + rel))
                    shown = int(re.search(r"time::modified: (\d+)", info).group(1))
                    self.assertEqual(clients.listing_time(shown), clients.listing_time(mtime), rel)
            with self.step("copy down", host):
                down = self.local("down-" + host)
                for rel in SERVED:
                    self.gio("copy", uri("/pub/" + rel), self.local("down-" + host, rel))
                self.assertTree(down, SERVED, times=None)
            with self.step("copy up", host):
                up = self.local("up-" + host)
                clients.write_tree(up, UPLOADED)
                remote = "gio " + host.replace(":", "_")
                made = set()
                for rel in UPLOADED:
                    folder = os.path.dirname("/drop/%s/%s" % (remote, rel))
                    if folder not in made:  # gio mkdir -p refuses a folder that exists
                        self.gio("mkdir", "-p", uri(folder))
                        made.add(folder)
                    self.gio("copy", os.path.join(up, rel), uri("/drop/%s/%s" % (remote, rel)))
                self.assertTree(self.dropped(remote), UPLOADED, times=None)


if __name__ == "__main__":
    unittest.main()

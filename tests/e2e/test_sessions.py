"""Sessions through the real binary: its .cfg and .shr files written by the
test, driven by ftplib, curl and lftp, with the access log read back."""

import ftplib
import io
import os
import shutil
import socket
import subprocess
import time
import unittest

import corvane
from corvane import SHARE_FULL, SHARE_INVISIBLE, SHARE_READ, ftp_login

CLIENT_TIMEOUT = 30


def _has_ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as probe:
            probe.bind(("::1", 0))
        return True
    except OSError:
        return False


HAS_IPV6_LOOPBACK = _has_ipv6_loopback()


class Sessions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = corvane.DataFolder()
        f = cls.folder
        f.make_tree({
            "srv/pub/readme.txt": "read me",
            "srv/pub/.hidden": "h",
            "srv/drop/old.txt": "old",
            "srv/secret/plans.txt": "plans",
            "outside/sentinel.txt": "do not touch",
        })
        f.write_settings(blockAnonymous=1, showHiddenFiles=0, showFileBalloon=1)
        f.write_account("anonymous", "", [(SHARE_READ, "pub", f.path("srv", "pub"))])
        f.write_account("alice", "Secret1", [
            (SHARE_READ, "pub", f.path("srv", "pub")),
            (SHARE_READ | SHARE_FULL, "drop", f.path("srv", "drop")),
            (SHARE_READ | SHARE_INVISIBLE, "secret", f.path("srv", "secret")),
        ])
        os.symlink(f.path("outside"), f.path("srv", "drop", "escape"))
        cls.server = corvane.Server(f).start()

    @classmethod
    def tearDownClass(cls):
        try:
            cls.server.stop()
        finally:
            cls.server.kill()
            cls.folder.cleanup()

    @property
    def port(self):
        return self.server.port

    def url(self, path, user="alice:Secret1"):
        return "ftp://%s@127.0.0.1:%d%s" % (user, self.port, path)

    def curl(self, *args):
        return subprocess.run(["curl", "-sS", "--max-time", str(CLIENT_TIMEOUT), *args],
                              capture_output=True, text=True, timeout=CLIENT_TIMEOUT + 5)

    def test_login_admission(self):
        with self.assertRaises(ftplib.error_perm) as refused:
            ftp_login(self.port, "AnonyMous", "x@")
        self.assertTrue(str(refused.exception).startswith("530"))
        with self.assertRaises(ftplib.error_perm):
            ftp_login(self.port, "alice", "secret1")  # passwords are exact
        ftp_login(self.port, "ALICE", "Secret1").quit()  # names are not
        records = self.folder.access_log()
        self.assertIn("Blocked", [r[4] for r in records if r[0] == 1 and r[2] == "AnonyMous"])

    def test_curl_lists_visible_shares_and_no_hidden_files(self):
        root = self.curl("--list-only", self.url("/"))
        self.assertEqual(root.returncode, 0, root.stderr)
        self.assertEqual(sorted(root.stdout.split()), ["drop", "pub"])
        pub = self.curl("--list-only", self.url("/pub/"))
        self.assertEqual(pub.stdout.split(), ["readme.txt"])
        secret = self.curl(self.url("/secret/plans.txt"))  # invisible, reachable by name
        self.assertEqual(secret.stdout, "plans")

    def test_curl_upload_to_read_only_share_is_refused(self):
        result = self.curl("-T", "-", self.url("/pub/new.txt"), "--data-binary", "x")
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(self.folder.path("srv", "pub", "new.txt")))

    def test_lftp_uploads_renames_and_makes_folders(self):
        local = self.folder.path("lftp-src.txt")
        with open(local, "w") as f:
            f.write("from lftp")
        script = ("set net:max-retries 1; set net:timeout 10; set cmd:fail-exit yes; "
                  "put %s -o /drop/up.txt; mv /drop/up.txt /drop/moved.txt; mkdir /drop/sub; "
                  "cls -1 /drop/; quit" % local)
        result = subprocess.run(["lftp", "-u", "alice,Secret1", "-p", str(self.port), "-e", script, "127.0.0.1"],
                                capture_output=True, text=True, timeout=CLIENT_TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.folder.path("srv", "drop", "moved.txt")) as f:
            self.assertEqual(f.read(), "from lftp")
        self.assertTrue(os.path.isdir(self.folder.path("srv", "drop", "sub")))
        kinds = {(r[0], r[3]) for r in self.folder.access_log() if r[2] == "alice"}
        self.assertIn((36, "/drop/up.txt"), kinds)
        self.assertIn((34, "/drop/up.txt"), kinds)
        self.assertIn((18, "/drop/sub"), kinds)

    @unittest.skipUnless(HAS_IPV6_LOOPBACK, "no ::1 on this machine")
    def test_ipv6_clients_reach_the_default_listeners(self):
        # Without --listen the server takes every IPv4 and IPv6 address.
        result = self.curl("-g", "ftp://alice:Secret1@[::1]:%d/pub/readme.txt" % self.port)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "read me")
        ftp = ftplib.FTP()
        ftp.connect("::1", self.port, timeout=CLIENT_TIMEOUT)
        try:
            ftp.login("alice", "Secret1")
            ftp.storbinary("STOR /drop/six.txt", io.BytesIO(b"over IPv6"))  # EPSV
            ftp.set_pasv(False)
            chunks = []
            ftp.retrbinary("RETR /drop/six.txt", chunks.append)  # EPRT
            self.assertEqual(b"".join(chunks), b"over IPv6")
            with self.assertRaises(ftplib.error_perm) as pasv:
                ftp.sendcmd("PASV")
            self.assertTrue(str(pasv.exception).startswith("522"))
        finally:
            ftp.quit()
        # The access log names the client by its IPv6 text.
        hosts = {r[1] for r in self.folder.access_log() if r[0] == 36 and r[3] == "/drop/six.txt"}
        self.assertEqual(hosts, {"::1"})

    def test_ftplib_resume_append_delete(self):
        ftp = ftp_login(self.port, "alice", "Secret1")
        try:
            ftp.storbinary("STOR /drop/r.bin", io.BytesIO(b"0123456789"))
            ftp.storbinary("APPE /drop/r.bin", io.BytesIO(b"ab"))
            chunks = []
            ftp.retrbinary("RETR /drop/r.bin", chunks.append, rest=8)
            self.assertEqual(b"".join(chunks), b"89ab")
            self.assertTrue(ftp.delete("/drop/r.bin").startswith("250"))
            with self.assertRaises(ftplib.error_perm) as again:
                ftp.delete("/drop/r.bin")
            self.assertTrue(str(again.exception).startswith("550"))
        finally:
            ftp.quit()
        records = [(r[0], r[3]) for r in self.folder.access_log()]
        self.assertEqual(records.count((33, "/drop/r.bin")), 1, "only the delete that worked is recorded")

    def test_escape_attempts_leave_the_outside_untouched(self):
        ftp = ftp_login(self.port, "alice", "Secret1")
        try:
            attempts = [
                lambda: ftp.retrbinary("RETR /drop/../../outside/sentinel.txt", lambda _: None),
                lambda: ftp.retrbinary("RETR /drop/escape/sentinel.txt", lambda _: None),
                lambda: ftp.storbinary("STOR /drop/escape/new.txt", io.BytesIO(b"x")),
                lambda: ftp.delete("/drop/escape/sentinel.txt"),
                lambda: ftp.rename("/drop/escape/sentinel.txt", "/drop/stolen.txt"),
                lambda: ftp.mkd("/drop/../../outside/made"),
            ]
            for attempt in attempts:
                with self.assertRaises(ftplib.error_perm):
                    attempt()
            with self.assertRaises(ftplib.error_perm):
                ftp.cwd("/drop/escape")
            listing = []
            with self.assertRaises(ftplib.error_perm):  # a link leading out is no entry at all
                ftp.retrlines("LIST /drop/escape", listing.append)
            self.assertNotIn("sentinel.txt", " ".join(listing))
        finally:
            ftp.quit()
        self.assertEqual(sorted(os.listdir(self.folder.path("outside"))), ["sentinel.txt"])
        with open(self.folder.path("outside", "sentinel.txt")) as f:
            self.assertEqual(f.read(), "do not touch")

    def test_ftplib_mlsd_times_and_abort(self):
        readme = self.folder.path("srv", "pub", "readme.txt")
        utc = time.strftime("%Y%m%d%H%M%S", time.gmtime(int(os.stat(readme).st_mtime)))
        big = self.folder.path("srv", "drop", "big.bin")
        with open(big, "wb") as f:
            f.truncate(256 << 20)  # sparse: far more than the sockets can buffer
        ftp = ftp_login(self.port, "alice", "Secret1")
        try:
            self.assertEqual(ftp.sendcmd("SYST"), "215 UNIX Type: L8")
            self.assertEqual(sorted(name for name, _ in ftp.mlsd("/")), ["drop", "pub"])  # "secret" is invisible
            pub = dict(ftp.mlsd("/pub", facts=["type", "size", "modify", "perm"]))
            self.assertEqual(list(pub), ["readme.txt"])  # no hidden file
            self.assertEqual(pub["readme.txt"], {"type": "file", "size": "7", "modify": utc, "perm": "r"})
            self.assertEqual(ftp.sendcmd("MDTM /pub/readme.txt"), "213 " + utc)

            ftp.voidcmd("TYPE I")
            conn = ftp.transfercmd("RETR /drop/big.bin")
            self.assertTrue(conn.recv(65536))
            reply = ftp.abort()  # ABOR with its line end as urgent data
            conn.close()
            self.assertTrue(reply.startswith("426"), reply)
            self.assertTrue(ftp.voidresp().startswith("226"))  # the ABOR's own answer
            self.assertEqual(ftp.pwd(), "/")

            self.assertEqual(ftp.sendcmd("MFMT 20200102030405 /drop/big.bin"),
                             "213 Modify=20200102030405; /drop/big.bin")
            with self.assertRaises(ftplib.error_perm):
                ftp.sendcmd("MFMT 20200102030405 /pub/readme.txt")  # read-only share
        finally:
            ftp.quit()
            mtime = os.stat(big).st_mtime
            os.remove(big)
        self.assertEqual(time.gmtime(mtime)[:6], (2020, 1, 2, 3, 4, 5))
        self.assertEqual(time.strftime("%Y%m%d%H%M%S", time.gmtime(int(os.stat(readme).st_mtime))), utc)
        self.assertIn((36, "/drop/big.bin"), [(r[0], r[3]) for r in self.folder.access_log()])

    def test_curl_and_lftp_keep_file_times_both_ways(self):
        readme = self.folder.path("srv", "pub", "readme.txt")
        os.utime(readme, (1500000000, 1500000000))
        fetched = self.folder.path("curl-readme.txt")
        result = self.curl("-R", "-o", fetched, self.url("/pub/readme.txt"))  # -R asks MDTM
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(int(os.stat(fetched).st_mtime), 1500000000)

        local = self.folder.path("lftp-tree")
        os.makedirs(os.path.join(local, "sub dir"))
        for name, stamp in (("a.txt", 1400000000), ("sub dir/Файл.txt", 1300000000)):
            path = os.path.join(local, name)
            with open(path, "w") as f:
                f.write(name)
            os.utime(path, (stamp, stamp))
        back = self.folder.path("lftp-back")
        script = ("set net:max-retries 1; set net:timeout 10; set cmd:fail-exit yes; "
                  "mirror -R '%s' /drop/tree; mirror /drop/tree '%s'; quit" % (local, back))
        result = subprocess.run(["lftp", "-u", "alice,Secret1", "-p", str(self.port), "-e", script, "127.0.0.1"],
                                capture_output=True, text=True, timeout=CLIENT_TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name, stamp in (("a.txt", 1400000000), ("sub dir/Файл.txt", 1300000000)):
            self.assertEqual(int(os.stat(self.folder.path("srv", "drop", "tree", name)).st_mtime), stamp, name)
            self.assertEqual(int(os.stat(os.path.join(back, name)).st_mtime), stamp, name)
        shutil.rmtree(self.folder.path("srv", "drop", "tree"))

    def test_file_balloons_are_printed_headless(self):
        ftp = ftp_login(self.port, "alice", "Secret1")
        try:
            ftp.retrbinary("RETR /pub/readme.txt", lambda _: None)
        finally:
            ftp.quit()
        self.server.wait_for_output(r"/pub/readme\.txt")


if __name__ == "__main__":
    unittest.main()

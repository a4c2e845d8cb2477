"""FTP over TLS through the real binary: curl (explicit and implicit), lftp
and Python's ftplib against the server's own certificate, the refusals that
keep passwords and transfers protected, and the certificate's start-up."""

import ftplib
import hashlib
import io
import os
import re
import socket
import ssl
import stat
import subprocess
import time
import unittest

import corvane
from corvane import SHARE_FULL, SHARE_READ

CLIENT_TIMEOUT = 60
BIG = bytes((i * 7919 + i // 251) % 256 for i in range(3 * 1024 * 1024 + 17))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def client_context():
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


class ResumingFtpTls(ftplib.FTP_TLS):
    """FTP_TLS that resumes the control connection's TLS session on every
    data connection, as the server requires (stock ftplib does not)."""

    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            conn = self.context.wrap_socket(conn, server_hostname=self.host, session=self.sock.session)
        return conn, size


def tls_login(port, user="alice", password="Secret1", cls=ResumingFtpTls):
    ftp = cls(context=client_context(), timeout=CLIENT_TIMEOUT)
    ftp.connect("127.0.0.1", port)
    ftp.login(user, password)
    ftp.prot_p()
    return ftp


def open_files(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def thread_count(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"Threads:\s+(\d+)", f.read()).group(1))


def closed_by_server(reader):
    """Reads until the server closes (an alert may come first); "open" when
    it does not within the socket's timeout."""
    try:
        reader.read()
        return "closed"
    except socket.timeout:
        return "open"


def run(args, timeout=CLIENT_TIMEOUT):
    return subprocess.run(args, capture_output=True, timeout=timeout)


def make_folder():
    f = corvane.DataFolder()
    f.make_tree({"srv/pub/readme.txt": "read me", "srv/pub/big.bin": BIG})
    f.write_settings()
    f.write_account("anonymous", "", [(SHARE_READ, "pub", f.path("srv", "pub"))])
    f.write_account("alice", "Secret1", [(SHARE_READ | SHARE_FULL, "pub", f.path("srv", "pub"))])
    return f


class RealClients(unittest.TestCase):
    """Explicit and implicit TLS with the clients users run."""

    @classmethod
    def setUpClass(cls):
        cls.folder = make_folder()
        cls.implicit = free_port()
        cls.server = corvane.Server(cls.folder, "--implicit-tls-port", str(cls.implicit)).start()
        cls.port = cls.server.port

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.server.kill()
        cls.folder.cleanup()

    def pub(self, name):
        return self.folder.path("srv", "pub", name)

    def url(self, scheme, port, path):
        return "%s://alice:Secret1@127.0.0.1:%d/pub/%s" % (scheme, port, path)

    def test_start_line_shows_fingerprint_and_implicit_port(self):
        line = self.server.output[0]
        self.assertRegex(line, r"TLS certificate SHA-256 ([0-9A-F]{2}:){31}[0-9A-F]{2}")
        self.assertIn("implicit TLS on port %d" % self.implicit, line)

    def test_curl_explicit_and_implicit(self):
        for scheme, port, flags in (("ftp", self.port, ["--ssl-reqd"]), ("ftps", self.implicit, [])):
            with self.subTest(scheme=scheme):
                base = ["curl", "-sS", "-k", "--max-time", "60"] + flags
                got = run(base + [self.url(scheme, port, "big.bin")])
                self.assertEqual(got.returncode, 0, got.stderr)
                self.assertEqual(hashlib.sha256(got.stdout).digest(), hashlib.sha256(BIG).digest())
                listing = run(base + [self.url(scheme, port, "")])
                self.assertIn(b"readme.txt", listing.stdout)
                name = "curl-%s.bin" % scheme
                src = self.folder.path("home", name)
                with open(src, "wb") as f:
                    f.write(BIG[:100000])
                put = run(base + ["-T", src, self.url(scheme, port, name)])
                self.assertEqual(put.returncode, 0, put.stderr)
                with open(self.pub(name), "rb") as f:
                    self.assertEqual(f.read(), BIG[:100000])

    def test_lftp_forced_tls_both_ways(self):
        home = self.folder.path("home")
        script = ("set ssl:verify-certificate no; set ftp:ssl-force yes; set ftp:ssl-protect-data yes; "
                  "set ftp:ssl-protect-list yes; open -u alice,Secret1 -p %d 127.0.0.1; cls -1 pub; "
                  "get pub/big.bin -o %s/lftp-got.bin; put %s/lftp-got.bin -o pub/lftp-put.bin; bye"
                  % (self.port, home, home))
        got = run(["lftp", "-c", script])
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertIn(b"pub/readme.txt", got.stdout)
        with open(self.pub("lftp-put.bin"), "rb") as f:
            self.assertEqual(f.read(), BIG)

    def test_ftplib_prot_p_listing_transfers_and_restart(self):
        with tls_login(self.port) as ftp:
            self.assertIn("readme.txt", ftp.nlst("pub"))
            lines = []
            ftp.retrlines("LIST pub", lines.append)
            self.assertTrue(any(line.endswith("big.bin") for line in lines), lines)
            got = io.BytesIO()
            ftp.retrbinary("RETR pub/big.bin", got.write)
            self.assertEqual(got.getvalue(), BIG)
            tail = io.BytesIO()
            ftp.retrbinary("RETR pub/big.bin", tail.write, rest=1000000)
            self.assertEqual(tail.getvalue(), BIG[1000000:])
            ftp.storbinary("STOR pub/ftplib.bin", io.BytesIO(BIG[:500000]))
            ftp.storbinary("STOR pub/ftplib.bin", io.BytesIO(BIG[500000:700000]), rest=500000)
            with open(self.pub("ftplib.bin"), "rb") as f:
                self.assertEqual(f.read(), BIG[:700000])
            # Active mode: the server connects, the handshake follows.
            ftp.set_pasv(False)
            self.assertIn("readme.txt", ftp.nlst("pub"))

    def test_feat_and_ccc(self):
        with tls_login(self.port) as ftp:
            self.assertRegex(ftp.sendcmd("FEAT"), r"(?m)^ AUTH TLS$")
            with self.assertRaisesRegex(ftplib.error_perm, "^534"):
                ftp.sendcmd("CCC")


class Refusals(unittest.TestCase):
    """What the server refuses, and that each refusal ends cleanly: bounded
    in time and with no descriptor or thread left behind."""

    @classmethod
    def setUpClass(cls):
        cls.folder = make_folder()
        cls.server = corvane.Server(cls.folder, "--tls", "named", "--login-timeout", "3").start()
        cls.port = cls.server.port
        cls.pid = cls.server.proc.pid

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.server.kill()
        cls.folder.cleanup()

    def assert_nothing_leaks(self, files, threads):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if open_files(self.pid) <= files and thread_count(self.pid) <= threads:
                return
            time.sleep(0.1)
        self.fail("left behind: %d files (was %d), %d threads (was %d)"
                  % (open_files(self.pid), files, thread_count(self.pid), threads))

    def plain_control(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=20)
        reader = s.makefile("rb")
        reader.readline()
        return s, reader

    # Each case returns the reply (or what the server did) it got.

    def case_data_connection_without_session_reuse(self):
        with tls_login(self.port, cls=ftplib.FTP_TLS) as ftp:
            with self.assertRaises(ftplib.error_perm) as refused:
                ftp.nlst("pub")
            ftp.voidcmd("NOOP")  # the session goes on
            return str(refused.exception)

    def case_prot_before_pbsz(self):
        ftp = ftplib.FTP_TLS(context=client_context(), timeout=CLIENT_TIMEOUT)
        with ftp:
            ftp.connect("127.0.0.1", self.port)
            ftp.auth()
            with self.assertRaises(ftplib.error_perm) as refused:
                ftp.sendcmd("PROT P")
            return str(refused.exception)

    def case_user_before_auth(self):
        s, reader = self.plain_control()
        with s:
            s.sendall(b"USER alice\r\n")
            return reader.readline().decode()

    def case_plain_data_connection_after_prot_p(self):
        with tls_login(self.port) as ftp:
            ftp.voidcmd("TYPE I")
            host, port = ftplib.parse227(ftp.sendcmd("PASV"))
            with socket.create_connection((host, port), timeout=CLIENT_TIMEOUT) as data:
                ftp.putcmd("STOR pub/plain.bin")
                data.sendall(b"plain bytes where a handshake belongs\r\n" * 10)
                replies = [ftp.getline() for _ in range(2)]
            plain = self.folder.path("srv", "pub", "plain.bin")
            self.assertEqual(os.path.getsize(plain) if os.path.exists(plain) else 0, 0)
            return replies[-1]

    def case_garbage_handshake(self):
        s, reader = self.plain_control()
        with s:
            s.sendall(b"AUTH TLS\r\n")
            self.assertTrue(reader.readline().startswith(b"234"))
            s.sendall(b"\x16\x03\x01\x00\x05hello this is no client hello" * 4)
            return closed_by_server(reader)

    def case_stall_mid_handshake(self):
        s, reader = self.plain_control()
        with s:
            s.sendall(b"AUTH TLS\r\n")
            self.assertTrue(reader.readline().startswith(b"234"))
            s.sendall(b"\x16\x03\x01\x02\x00\x01")  # a record header and one byte, then nothing
            started = time.monotonic()
            closed = closed_by_server(reader)
            self.assertLess(time.monotonic() - started, 15)
            return closed

    def test_refusals(self):
        cases = [
            (self.case_data_connection_without_session_reuse, r"^522 .*resume the TLS session"),
            (self.case_prot_before_pbsz, r"^503 .*PBSZ"),
            (self.case_user_before_auth, r"^530 .*TLS"),
            (self.case_plain_data_connection_after_prot_p, r"^522 "),
            (self.case_garbage_handshake, r"^closed$"),
            (self.case_stall_mid_handshake, r"^closed$"),
        ]
        # A first session warms up what the server keeps for the whole run.
        with tls_login(self.port) as ftp:
            ftp.nlst("pub")
        time.sleep(0.5)
        files, threads = open_files(self.pid), thread_count(self.pid)
        for case, expected in cases:
            with self.subTest(case=case.__name__):
                self.assertRegex(case(), expected)
        self.assert_nothing_leaks(files, threads)

    def test_anonymous_may_stay_plain_when_only_named_accounts_need_tls(self):
        with corvane.ftp_login(self.port, "anonymous", "guest@example.org") as ftp:
            self.assertIn("readme.txt", ftp.nlst("pub"))

    def test_another_sessions_tls_session_cannot_open_this_data_connection(self):
        with tls_login(self.port) as victim, tls_login(self.port) as thief:
            host, port = ftplib.parse227(victim.sendcmd("PASV"))
            victim.putcmd("RETR pub/big.bin")
            raw = socket.create_connection((host, port), timeout=CLIENT_TIMEOUT)
            stolen = thief.context.wrap_socket(raw, server_hostname="127.0.0.1", session=thief.sock.session)
            with stolen:
                self.assertEqual(stolen.recv(1024), b"")
            replies = [victim.getline() for _ in range(2)]
            self.assertRegex(replies[-1], r"^522 ")


class RelaxedResumption(unittest.TestCase):
    def test_client_without_session_reuse_is_served_when_resumption_is_optional(self):
        folder = make_folder()
        try:
            with corvane.Server(folder, "--tls-resume", "optional") as server:
                with tls_login(server.port, cls=ftplib.FTP_TLS) as ftp:
                    got = io.BytesIO()
                    ftp.retrbinary("RETR pub/readme.txt", got.write)
                    self.assertEqual(got.getvalue(), b"read me")
        finally:
            folder.cleanup()


class Certificates(unittest.TestCase):
    def setUp(self):
        self.folder = make_folder()

    def tearDown(self):
        self.folder.cleanup()

    def fingerprint(self, server):
        return re.search(r"SHA-256 (\S+)", server.output[0]).group(1).rstrip(",")

    def test_own_certificate_made_once_and_reused(self):
        with corvane.Server(self.folder) as first:
            made = self.fingerprint(first)
        key = os.path.join(self.folder.data, "tls-key.pem")
        self.assertEqual(stat.S_IMODE(os.stat(key).st_mode), 0o600)
        with corvane.Server(self.folder) as second:
            self.assertEqual(self.fingerprint(second), made)

    def test_unusable_certificate_or_key_is_named_at_start(self):
        other = corvane.DataFolder()
        try:
            # The other folder's own certificate gives a key that is not ours.
            with corvane.Server(other):
                pass
            with corvane.Server(self.folder):
                pass
            cert = os.path.join(self.folder.data, "tls-certificate.pem")
            garbage = self.folder.path("home", "garbage.pem")
            with open(garbage, "w") as f:
                f.write("-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n")
            cases = [
                (os.path.join(self.folder.data, "missing.pem"), "cannot be read"),
                (self.folder.home, "cannot be read|holds no PEM"),
                (garbage, "holds no PEM private key"),
                (os.path.join(other.data, "tls-key.pem"), "does not belong"),
            ]
            for key, reason in cases:
                with self.subTest(key=key):
                    server = corvane.Server(self.folder, "--tls-cert", cert, "--tls-key", key)
                    got = subprocess.run(server.command(), env=server.env(), capture_output=True, text=True,
                                         timeout=30)
                    self.assertNotEqual(got.returncode, 0)
                    self.assertNotIn("listening", got.stdout)
                    self.assertIn(key, got.stderr)
                    self.assertRegex(got.stderr, reason)
        finally:
            other.cleanup()


if __name__ == "__main__":
    unittest.main()

"""Harness for the tests that drive the server with the FTP clients people
run (curl, wget, lftp, ncftp, ftplib, rclone, basic-ftp, gio).

Each test module starts the real server once with a share tree whose names
hold blanks and Cyrillic letters and whose files carry known modification
times, runs its client in a scratch folder with a HOME of its own (so that no
configuration of the machine changes the result), and compares what arrived,
byte for byte and name for name, and the times where the client keeps them.

A client that is not installed skips its test with a note on how to install
it, except under CI (CI=true), where scripts/install-deps.sh has installed
every client and a missing one is a failure.

Each client operation is a step of its own, marked with the server features
it relies on (FEATURES), so that its failure says where to look. A feature
listed in PENDING is not offered by the server yet: a step that needs it and
fails is reported as a skip that names it and quotes the failure.
"""

import contextlib
import datetime
import os
import random
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

import corvane
from corvane import SHARE_FULL, SHARE_READ

IN_CI = os.environ.get("CI") == "true"
CLIENT_TIMEOUT = 60

USER, PASSWORD = "alice", "Secret1"
IPV4, IPV6 = "127.0.0.1", "::1"

# The server and every client run in a zone five hours east of UTC, so that a
# time sent in local time where UTC belongs (MDTM, MLSD, MFMT) shows.
os.environ["TZ"] = "Asia/Yekaterinburg"
time.tzset()

# Server features that client steps rely on beyond plain transfers; a step
# names those it needs, and its failure names them too.
FEATURES = {
    "mdtm": "MDTM (a file's time in UTC)",
    "mfmt": "MFMT or SITE UTIME (setting a file's time)",
    "ls-options": "LIST and NLST taking any group of ls options (-CF, -a, -R)",
    "stat-reply": "STAT <path> as one multi-line reply",
    "mlsd": "MLSD (machine listings)",
    "abor-urgent": "ABOR sent as TCP urgent data",
    "unix-listing": "UNIX listings with the year of an old entry in ls's columns",
    "unix-syst": "SYST answering UNIX for the UNIX-style listings",
    "ipv6": "the server listening on IPv6 (with EPSV)",
}

# Features the server does not offer yet: a step that needs one of them and
# fails is reported as a skip naming it. Empty while everything has landed.
PENDING = set()

# The served tree: relative path -> (bytes, modification time). The old file
# is older than six months (its listing shows a year), the others are recent
# and have seconds that a listing cannot show.
_NOW = int(time.time())
_OLD = int(datetime.datetime(2019, 3, 5, 10, 20, 30, tzinfo=datetime.timezone.utc).timestamp())


def _noise(size, seed):
    generator = random.Random(seed)
    return bytes(generator.getrandbits(8) for _ in range(size))


SERVED = {
    "readme.txt": (b"read me\r\nsecond line\n", _OLD),
    "with space.txt": (b"spaced out\n", _NOW - 3 * 86400 - 17),
    "Папка с пробелом/файл.txt": ("кириллица и пробелы\n".encode("utf-8"), _NOW - 5 * 86400 - 41),
    "nested/deeper/deep.bin": (_noise(96 * 1024 + 7, 1), _NOW - 7 * 86400 - 5),
    "nested/empty.dat": (b"", _NOW - 9 * 86400 - 29),
}

# The tree that clients upload: other names, other bytes, other times.
UPLOADED = {
    "notes up.txt": (b"uploaded notes\n", _NOW - 2 * 86400 - 13),
    "Загрузка/отчёт 1.txt": ("отчёт\n".encode("utf-8"), _NOW - 4 * 86400 - 37),
    "a/b/c.bin": (_noise(64 * 1024 + 3, 2), _NOW - 6 * 86400 - 53),
    "old.txt": (b"from long ago\n", _OLD + 86400 + 3601),
}


def write_tree(root, tree):
    """Writes `tree` under `root` with its bytes and modification times."""
    for rel, (content, mtime) in tree.items():
        full = os.path.join(root, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content)
        os.utime(full, (mtime, mtime))


def read_tree(root):
    """The files under `root`: relative path -> (bytes, modification time)."""
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            full = os.path.join(folder, name)
            with open(full, "rb") as f:
                found[os.path.relpath(full, root)] = (f.read(), int(os.stat(full).st_mtime))
    return found


def host_in_url(host):
    return "[%s]" % host if ":" in host else host


def listing_time(mtime):
    """What a UNIX listing can tell of a time: the minute for a recent file,
    the day for an old one (local time, as the server writes it)."""
    t = time.localtime(mtime)
    if abs(_NOW - mtime) > 180 * 86400:
        return t.tm_year, t.tm_mon, t.tm_mday
    return t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min


def ipv6_loopback_available():
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.bind((IPV6, 0))
        return True
    except OSError:
        return False


class ClientTest(unittest.TestCase):
    """One client's test: the server in a data folder with the share `pub`
    (read only, the SERVED tree) and `drop` (full access) for USER."""

    programs = ()  # programs the client needs, looked up on PATH
    ipv6 = True  # whether the client can reach an IPv6 address

    @classmethod
    def setUpClass(cls):
        cls.folder = corvane.DataFolder()
        f = cls.folder
        write_tree(f.path("srv", "pub"), SERVED)
        os.makedirs(f.path("srv", "drop"))
        f.write_settings()
        f.write_account("anonymous", "", [(SHARE_READ, "pub", f.path("srv", "pub"))])
        f.write_account(USER, PASSWORD, [
            (SHARE_READ, "pub", f.path("srv", "pub")),
            (SHARE_READ | SHARE_FULL, "drop", f.path("srv", "drop")),
        ])
        cls.server = corvane.Server(f).start()

    @classmethod
    def tearDownClass(cls):
        try:
            cls.server.stop()
        finally:
            cls.server.kill()
            cls.folder.cleanup()

    def setUp(self):
        for program in self.programs:
            self.require(program)
        self.scratch = tempfile.mkdtemp(prefix="corvane-client-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        self.home = os.path.join(self.scratch, "home")
        os.makedirs(self.home)

    @property
    def port(self):
        return self.server.port

    def require(self, program, hint="scripts/install-deps.sh installs it"):
        if shutil.which(program):
            return
        message = "%s is not installed (%s)" % (program, hint)
        if IN_CI:
            self.fail(message)
        self.skipTest(message)

    def hosts(self):
        """The loopback addresses to run the client's operations over."""
        hosts = [IPV4]
        if self.ipv6 and ipv6_loopback_available():
            hosts.append(IPV6)
        return hosts

    def env(self, **extra):
        """The environment for a client: a HOME and XDG folders of its own."""
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                     "ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"), LC_ALL="C.UTF-8")
        env.update(extra)
        return env

    def run_client(self, args, timeout=CLIENT_TIMEOUT, env=None, cwd=None, check=True):
        """Runs a client bounded in time; with `check`, a non-zero exit fails
        the test with the client's output."""
        command = ["timeout", "-k", "5", str(timeout), *args]
        result = subprocess.run(command, capture_output=True, text=True, errors="replace",
                                env=env or self.env(), cwd=cwd or self.scratch, timeout=timeout + 15)
        if check and result.returncode != 0:
            self.fail("%s exited with %d\nstdout: %s\nstderr: %s"
                      % (args[0], result.returncode, result.stdout[-3000:], result.stderr[-3000:]))
        return result

    def local(self, *parts):
        """A path in the client's scratch folder; its parent folder exists."""
        path = os.path.join(self.scratch, *parts)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path

    def dropped(self, *parts):
        """A path in the full-access share's folder on the server's side."""
        return self.folder.path("srv", "drop", *parts)

    @contextlib.contextmanager
    def step(self, name, host=IPV4, needs=()):
        """One client operation, reported on its own. `needs` names the
        FEATURES the operation relies on; over IPv6 it needs "ipv6" too."""
        needs = tuple(needs) + (("ipv6",) if ":" in host else ())
        unknown = set(needs) - FEATURES.keys()
        if unknown:
            raise ValueError("unknown features %s" % sorted(unknown))
        with self.subTest(step=name, host=host):
            try:
                yield
            except unittest.SkipTest:
                raise
            except Exception as failure:  # pylint: disable=broad-except
                text = str(failure)[:1500]
                missing = [FEATURES[n] for n in needs if n in PENDING]
                if missing:
                    self.skipTest("waits for %s; it failed with: %s" % ("; ".join(missing), text))
                if not needs:
                    raise
                raise self.failureException("%s\n(the step relies on %s)"
                                            % (text, "; ".join(FEATURES[n] for n in needs))) from failure

    def assertTree(self, root, expected, times="exact"):
        """The files under `root` are exactly `expected` (names and bytes) and
        their times are kept: "exact" to the second, "listing" as far as a
        UNIX listing shows them, None not compared."""
        found = read_tree(root)
        self.assertEqual(sorted(found), sorted(expected), "names under %s" % root)
        for rel, (content, mtime) in expected.items():
            self.assertEqual(found[rel][0], content, "bytes of %s" % rel)
        if times is None:
            return
        for rel, (content, mtime) in expected.items():
            got = found[rel][1]
            if times == "exact":
                self.assertEqual(got, mtime, "time of %s: %s, expected %s" % (rel, _show(got), _show(mtime)))
            else:
                self.assertEqual(listing_time(got), listing_time(mtime),
                                 "time of %s: %s, expected %s" % (rel, _show(got), _show(mtime)))


def _show(mtime):
    return time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(mtime))

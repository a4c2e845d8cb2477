"""Helpers for end-to-end tests: a data folder with settings and account
files, the real server started on 127.0.0.1 with a free port, and readers for
the files it writes. Standard library only."""

import ftplib
import os
import queue
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time

BINARY = os.environ.get("CORVANE_BINARY", "")
START_TIMEOUT = 20.0
STOP_TIMEOUT = 20.0

SETTINGS_SIZE = 1652
# Field offsets of the settings record.
OFFSETS = {
    "startWithDesktop": 0,
    "showConnectBalloon": 2,
    "dropMissingShares": 28,
    "deleteToTrash": 29,
    "accessLogPath": 159,
    "languageName": 419,
    "showStartupBalloon": 483,
    "showFileBalloon": 484,
    "blockAnonymous": 485,
    "showHiddenFiles": 486,
    "showShareInfo": 615,
    "ftpPort": 616,
    "maxConnections": 620,
    "useCustomGreeting": 624,
    "customGreeting": 625,
}
TEXT_SIZES = {"accessLogPath": 260, "languageName": 64, "customGreeting": 1024}
INT_FIELDS = {"ftpPort", "maxConnections"}

SHARE_READ, SHARE_FULL, SHARE_INVISIBLE, SHARE_DISABLED = 1, 2, 4, 8


def settings_bytes(data_dir, **fields):
    """A settings record with the program's defaults, changed by `fields`."""
    values = {
        "startWithDesktop": 0, "showConnectBalloon": 0, "dropMissingShares": 0,
        "deleteToTrash": 0, "accessLogPath": os.path.join(data_dir, "corvane-ftpserver.log"),
        "languageName": "Default", "showStartupBalloon": 0, "showFileBalloon": 0,
        "blockAnonymous": 0, "showHiddenFiles": 1, "showShareInfo": 1,
        "ftpPort": 21, "maxConnections": 50, "useCustomGreeting": 0,
        "customGreeting": "",
    }
    values.update(fields)
    rec = bytearray(SETTINGS_SIZE)
    rec[1] = 1
    rec[30] = 1
    for name, value in values.items():
        off = OFFSETS[name]
        if name in TEXT_SIZES:
            raw = value.encode("utf-8")[: TEXT_SIZES[name] - 1]
            rec[off:off + len(raw)] = raw
        elif name in INT_FIELDS:
            rec[off:off + 4] = struct.pack("<i", value)
        else:
            rec[off] = 1 if value else 0
    return bytes(rec)


def systemtime_bytes(t=None):
    t = time.localtime(t if t is not None else time.time())
    wday = (t.tm_wday + 1) % 7  # Sunday is 0
    return struct.pack("<8H", t.tm_year, t.tm_mon, wday, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 0)


def account_bytes(user, password, shares=()):
    """An account file. `shares` holds (flags, name, path) tuples."""
    u = user.encode("utf-8") + b"\0"
    p = bytes(b ^ 0x5A for b in password.encode("utf-8") + b"\0")
    out = struct.pack("<I", len(u)) + u + struct.pack("<I", len(p)) + p
    for flags, name, path in shares:
        out += struct.pack("<i", flags) + systemtime_bytes()
        out += name.encode("utf-8") + b"\0" + path.encode("utf-8") + b"\0"
    return out


def read_access_log(path):
    """The records of an access log as (kind, host, user, path, detail) tuples."""
    records = []
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return records
    pos = 0
    while pos + 20 <= len(data):
        kind = struct.unpack_from("<i", data, pos + 16)[0]
        pos += 20
        texts = []
        for _ in range(4):
            if pos + 4 > len(data):
                return records
            n = struct.unpack_from("<I", data, pos)[0]
            pos += 4
            if pos + n > len(data):
                return records
            texts.append(data[pos:pos + n - 1].decode("utf-8", "replace"))
            pos += n
        records.append((kind, *texts))
    return records


def ftp_login(port, user, password):
    """An ftplib client logged in to the server on 127.0.0.1; usable as a
    context manager. A refused login raises and leaves no connection open."""
    ftp = ftplib.FTP()
    try:
        ftp.connect("127.0.0.1", port, timeout=10)
        ftp.login(user, password)
    except Exception:
        ftp.close()
        raise
    return ftp


class DataFolder:
    """A temporary data folder with a share tree beside it."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="corvane-e2e-")
        self.data = os.path.join(self.root, "data")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.data)
        os.makedirs(self.home)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def make_tree(self, files):
        """Creates files (relative path -> bytes or str) under the root."""
        for rel, content in files.items():
            full = self.path(rel)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            mode = "wb" if isinstance(content, bytes) else "w"
            with open(full, mode) as f:
                f.write(content)

    def write_settings(self, **fields):
        with open(os.path.join(self.data, "corvane-ftpserver.cfg"), "wb") as f:
            f.write(settings_bytes(self.data, **fields))

    def write_account(self, user, password, shares=()):
        with open(os.path.join(self.data, user + ".shr"), "wb") as f:
            f.write(account_bytes(user, password, shares))

    @property
    def log_path(self):
        return os.path.join(self.data, "corvane-ftpserver.log")

    def access_log(self):
        return read_access_log(self.log_path)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Server:
    """The real server, headless, in a data folder, on a port chosen by the
    system. Use as a context manager."""

    def __init__(self, folder, *args):
        self.folder = folder
        self.args = list(args)
        self.proc = None
        self.port = None
        self.output = []
        self.errors = []

    def env(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env["XDG_CONFIG_HOME"] = os.path.join(self.folder.home, "config")
        env["XDG_DATA_HOME"] = os.path.join(self.folder.home, "share")
        env["HOME"] = self.folder.home
        return env

    def command(self, *extra):
        return [BINARY, "--headless", "--data-dir", self.folder.data, "--port", "0", *self.args, *extra]

    def start(self):
        self.proc = subprocess.Popen(self.command(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=self.env(), text=True)
        # Reader threads keep both pipes drained, so the server never blocks
        # on a full pipe and no line waits unseen in a buffer.
        self._lines = queue.Queue()
        self._readers = [
            threading.Thread(target=self._drain, args=(self.proc.stdout, self.output, self._lines), daemon=True),
            threading.Thread(target=self._drain, args=(self.proc.stderr, self.errors, None), daemon=True),
        ]
        for reader in self._readers:
            reader.start()
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            try:
                line = self._lines.get(timeout=0.2)
            except queue.Empty:
                if self.proc.poll() is not None and self._lines.empty():
                    break
                continue
            if line is None:
                break
            m = re.search(r"listening on port (\d+)", line)
            if m:
                self.port = int(m.group(1))
                return self
        self.kill()
        raise RuntimeError("server did not start: %r %r" % (self.output, self.errors))

    @staticmethod
    def _drain(pipe, lines, notify):
        for line in pipe:
            lines.append(line)
            if notify is not None:
                notify.put(line)
        if notify is not None:
            notify.put(None)

    def wait_for_output(self, pattern, timeout=10.0):
        """Waits until a line of standard output matches `pattern`; returns it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in list(self.output):
                if re.search(pattern, line):
                    return line
            time.sleep(0.05)
        raise AssertionError("no output line matches %r: %r" % (pattern, self.output))

    def stop(self):
        """Ends the server with SIGTERM; returns its exit code."""
        if self.proc is None or self.proc.poll() is not None:
            return self.proc.returncode if self.proc else None
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.kill()
            raise

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(5)
        if self.proc:
            # The process has ended: the readers see the end of their pipes.
            for reader in getattr(self, "_readers", []):
                reader.join(5)
            for pipe in (self.proc.stdout, self.proc.stderr):
                if pipe:
                    pipe.close()

    def run_second(self, *extra, timeout=30):
        """Runs a second start against the same data folder and waits for it."""
        return subprocess.run(self.command(*extra), env=self.env(), capture_output=True, text=True,
                              timeout=timeout)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        try:
            self.stop()
        finally:
            self.kill()

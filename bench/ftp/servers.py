"""The four servers under test, each started in the background on its own
free 127.0.0.1 port with a configuration written here, in a process group
of its own, its PID written to <run>/pids/<name>.pid so that run.sh can end
it even if this program dies. Start-up waits are bounded; a server that does
not come up is marked unavailable with the reason, and the run goes on."""

import os
import pwd
import re
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import corvane  # noqa: E402  (settings and account records of our server)
import procstat  # noqa: E402

START_TIMEOUT = 20.0
STOP_TIMEOUT = 10.0
MAX_CONNECTIONS = 2000
PYTHON = "/usr/bin/python3"
# (certificate, key): the one certificate every server with TLS uses.
TLS_FILES = None


def make_certificate(folder):
    """A self-signed P-256 certificate for 127.0.0.1, made with the openssl
    command; (certificate, key) paths, or None when it cannot be made."""
    os.makedirs(folder, exist_ok=True)
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    made = subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                           "-nodes", "-keyout", key, "-out", cert, "-days", "30", "-subj", "/CN=127.0.0.1",
                           "-addext", "subjectAltName=IP:127.0.0.1"], capture_output=True, timeout=60)
    if made.returncode != 0:
        return None
    os.chmod(key, 0o600)
    return cert, key


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _wait_for_port(port, proc, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1.0) as s:
                s.settimeout(2.0)
                return s.recv(64).startswith(b"220")
        except OSError:
            time.sleep(0.05)
    return False


def _wait_for_line(path, pattern, proc, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(path, errors="replace") as f:
                m = re.search(pattern, f.read())
            if m:
                return int(m.group(1))
        except OSError:
            pass
        if proc.poll() is not None:
            return None
        time.sleep(0.05)
    return None


class Server:
    name = "?"
    passive = None  # (first, last) port range, None for the server's own choice
    tls = False  # offers AUTH TLS with TLS_FILES (explicit, data protected on request)

    def __init__(self, run_dir, fixture_root):
        self.run_dir = os.path.join(run_dir, self.name)
        self.fixture = fixture_root
        self.proc = None
        self.port = None
        self.reason = None  # why the server is unavailable
        self.baseline = 2  # processes in its tree when idle (reaper and server)
        self.exit_code = None  # after stop(): the exit status, or why there is none
        os.makedirs(self.run_dir, exist_ok=True)
        self.pid_file = os.path.join(run_dir, "pids", self.name + ".pid")

    @property
    def available(self):
        return self.reason is None and self.proc is not None and self.proc.poll() is None

    def _spawn(self, argv, env=None):
        """Starts `argv` under reaper.py (see there) as the leader of a new
        process group; records the leader's PID."""
        self.out_path = os.path.join(self.run_dir, "output.txt")
        out = open(self.out_path, "wb")
        self.proc = subprocess.Popen([PYTHON, os.path.join(HERE, "reaper.py")] + argv, stdin=subprocess.DEVNULL,
                                     stdout=out, stderr=subprocess.STDOUT, env=env, start_new_session=True,
                                     cwd=self.run_dir)
        out.close()
        os.makedirs(os.path.dirname(self.pid_file), exist_ok=True)
        with open(self.pid_file, "w") as f:
            f.write("%d\n" % self.proc.pid)

    def _output_head(self):
        try:
            with open(self.out_path, errors="replace") as f:
                return " | ".join(f.read(600).split("\n")[:4]).strip()
        except OSError:
            return ""

    def start(self):
        try:
            self._start()
        except (OSError, ValueError, KeyError) as e:
            self.reason = "cannot start: %s" % e
        if self.reason is None and self.port is None:
            if self.proc is not None and self.proc.poll() is not None:
                self.reason = "exited with status %s before listening: %s" % (self.proc.returncode,
                                                                             self._output_head())
            else:
                self.reason = "no listening port within %.0f s: %s" % (START_TIMEOUT, self._output_head())
        if self.reason is not None:
            self.stop()
        else:
            time.sleep(0.2)
            self.baseline = len(procstat.tree(self.proc.pid))
        return self.available

    def stop(self):
        """SIGTERM to the server (through its reaper), then SIGKILL to the
        whole process group if anything lingers."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            try:
                self.proc.send_signal(signal.SIGTERM)
                self.exit_code = self.proc.wait(STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.exit_code = "still running %.0f s after SIGTERM" % STOP_TIMEOUT
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.proc.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.remove(self.pid_file)
        except OSError:
            pass


class Corvane(Server):
    """Ours: headless, its own data folder, the anonymous account sharing the
    tree as "bench" with read and full access, the connection limit raised."""
    name = "corvane"

    @property
    def tls(self):
        return TLS_FILES is not None

    def __init__(self, run_dir, fixture_root, binary):
        super().__init__(run_dir, fixture_root)
        self.binary = binary

    def _start(self):
        if not os.access(self.binary, os.X_OK):
            self.reason = "no binary at %s" % self.binary
            return
        data = os.path.join(self.run_dir, "data")
        home = os.path.join(self.run_dir, "home")
        os.makedirs(data, exist_ok=True)
        os.makedirs(home, exist_ok=True)
        with open(os.path.join(data, "corvane-ftpserver.cfg"), "wb") as f:
            f.write(corvane.settings_bytes(data, maxConnections=MAX_CONNECTIONS))
        share = (corvane.SHARE_READ | corvane.SHARE_FULL, "bench", os.path.join(self.fixture, "bench"))
        with open(os.path.join(data, "anonymous.shr"), "wb") as f:
            f.write(corvane.account_bytes("anonymous", "", [share]))
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "share"))
        tls = ["--tls-cert", TLS_FILES[0], "--tls-key", TLS_FILES[1]] if TLS_FILES else []
        self._spawn([self.binary, "--headless", "--data-dir", data, "--port", "0"] + tls, env)
        self.port = _wait_for_line(self.out_path, r"listening on port (\d+)", self.proc, START_TIMEOUT)


class Vsftpd(Server):
    name = "vsftpd"
    passive = (24000, 24999)

    @property
    def tls(self):
        return TLS_FILES is not None

    def _start(self):
        binary = "/usr/sbin/vsftpd"
        if not os.access(binary, os.X_OK):
            self.reason = "vsftpd is not installed"
            return
        port = free_port()
        conf = os.path.join(self.run_dir, "vsftpd.conf")
        empty = os.path.join(self.run_dir, "empty")
        os.makedirs(empty, mode=0o755, exist_ok=True)
        lines = {
            "listen": "YES", "listen_ipv6": "NO", "listen_address": "127.0.0.1", "listen_port": port,
            "background": "NO", "anonymous_enable": "YES", "local_enable": "NO", "no_anon_password": "YES",
            "anon_root": self.fixture, "write_enable": "YES", "anon_upload_enable": "YES",
            "anon_mkdir_write_enable": "YES", "anon_other_write_enable": "YES",
            "anon_world_readable_only": "NO", "pasv_enable": "YES",
            "pasv_min_port": self.passive[0], "pasv_max_port": self.passive[1],
            # No per-connection namespaces and no seccomp filter. Anonymous
            # sessions still chroot into the tree as the ftp user, so that
            # "/" is the tree as for the other servers.
            "isolate": "NO", "isolate_network": "NO", "seccomp_sandbox": "NO",
            "secure_chroot_dir": empty, "max_clients": MAX_CONNECTIONS, "max_per_ip": MAX_CONNECTIONS,
            "xferlog_enable": "NO", "dual_log_enable": "NO", "syslog_enable": "NO",
            "vsftpd_log_file": os.path.join(self.run_dir, "vsftpd.log"),
            "idle_session_timeout": 600, "data_connection_timeout": 300,
        }
        if TLS_FILES:
            # Optional for anonymous sessions, as ours; data connections must
            # resume the control session (its default), ciphers of today.
            lines.update({
                "ssl_enable": "YES", "allow_anon_ssl": "YES", "force_anon_logins_ssl": "NO",
                "force_anon_data_ssl": "NO", "rsa_cert_file": TLS_FILES[0], "rsa_private_key_file": TLS_FILES[1],
                "require_ssl_reuse": "YES", "ssl_ciphers": "HIGH", "ssl_sslv2": "NO", "ssl_sslv3": "NO",
            })
        with open(conf, "w") as f:
            f.writelines("%s=%s\n" % kv for kv in lines.items())
        self._spawn([binary, conf])
        if _wait_for_port(port, self.proc, START_TIMEOUT):
            self.port = port


class PureFtpd(Server):
    """pure-ftpd unpacked from its package (it conflicts with vsftpd). Its
    anonymous root is the home of the system user "ftp", so it runs in a
    mount namespace of its own where the tree is bind-mounted over that home:
    nothing changes outside the namespace."""
    name = "pure-ftpd"
    passive = (25000, 25999)

    @property
    def tls(self):
        return TLS_FILES is not None

    def __init__(self, run_dir, fixture_root, binary):
        super().__init__(run_dir, fixture_root)
        self.binary = binary

    def _start(self):
        if not os.access(self.binary, os.X_OK):
            self.reason = "no pure-ftpd binary at %s" % self.binary
            return
        try:
            home = pwd.getpwnam("ftp").pw_dir
        except KeyError:
            self.reason = "no system user ftp for anonymous logins"
            return
        if not os.path.isdir(home):
            self.reason = "the ftp user's home %s does not exist" % home
            return
        port = free_port()
        argv = [self.binary, "-S", "127.0.0.1,%d" % port, "-p", "%d:%d" % self.passive,
                "-c", str(MAX_CONNECTIONS), "-C", str(MAX_CONNECTIONS),
                "-M", "-H", "-4", "-A", "-L", "100000:5", "-I", "10"]
        if TLS_FILES:
            argv += ["-Y", "1", "-2", "%s,%s" % TLS_FILES]
        script = 'mount --bind "$1" "$2" && shift 2 && exec "$@"'
        self._spawn(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                     self.fixture, home] + argv)
        if _wait_for_port(port, self.proc, START_TIMEOUT):
            self.port = port


class Pyftpdlib(Server):
    name = "pyftpdlib"
    passive = (26000, 26999)

    def _start(self):
        probe = subprocess.run([PYTHON, "-c", "import pyftpdlib"], capture_output=True, timeout=30)
        if probe.returncode != 0:
            self.reason = "python3-pyftpdlib is not installed"
            return
        self._spawn([PYTHON, os.path.join(HERE, "pyftpd_server.py"), "--root", self.fixture,
                     "--passive", "%d-%d" % self.passive, "--max-connections", str(MAX_CONNECTIONS)])
        self.port = _wait_for_line(self.out_path, r"listening on port (\d+)", self.proc, START_TIMEOUT)

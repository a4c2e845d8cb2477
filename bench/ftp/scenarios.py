"""The FTP scenarios. Each runs once against one server (host, port) and
returns (metrics, errors): metrics maps a metric key to its value, errors
counts the operations that failed. Every loop has a fixed count and every
socket a timeout."""

import multiprocessing
import os
import queue
import resource
import socket
import threading
import time

import fixture
import procstat
from ftpclient import BUFFER_SIZE, Client, FtpError, tls_context

HOST = "127.0.0.1"
MB = 1e6

# (key, title, unit, higher_is_better) for the table, in order.
METRICS = [
    ("s1", "1 download of 1 GiB", "MB/s", True),
    ("s2", "2 upload of 1 GiB", "MB/s", True),
    ("s3", "3 2000 x 4 KiB, one session, PASV each", "files/s", True),
    ("s4", "4 LIST of 20,000 entries", "s", False),
    ("s5", "5 100 clients x 5 rounds (login CWD LIST RETR 1 MiB QUIT)", "s", False),
    ("s6", "6 500 connect+login+QUIT in sequence", "ms/login", False),
    ("s7_rss0", "7 resident memory before the sessions (RSS, tree)", "MB", False),
    ("s7_rss", "7 1000 idle sessions: resident memory (RSS, tree)", "MB", False),
    ("s7_pss", "7 1000 idle sessions: proportional memory (PSS, tree)", "MB", False),
    ("s7_noop", "7 sessions answering NOOP (of 1000)", "count", True),
    ("t1", "T1 TLS: 1 download of 1 GiB (PROT P)", "MB/s", True),
    ("t2", "T2 TLS: 1 upload of 1 GiB (PROT P)", "MB/s", True),
    ("t3", "T3 TLS: 2000 x 4 KiB, one session, PASV each", "files/s", True),
    ("t6", "T6 TLS: 500 connect+AUTH+login+QUIT in sequence", "ms/login", False),
]


class Context:
    def __init__(self, fixture_root, rep, server):
        self.root = fixture_root
        self.paths = fixture.paths(fixture_root)
        self.rep = rep
        self.server = server
        self.note = None
        self.child_cpu = 0.0  # CPU of client processes the scenario started
        self.moved = 0  # payload bytes the run moved (files and listings), for CPU per GB
        self.ops = 0  # operations of a run that moves no payload (logins), for CPU per operation


GREETING_TIMEOUT = 10.0


TLS = tls_context()


def _login(port, tls=False):
    c = Client(HOST, port, greeting_timeout=GREETING_TIMEOUT, tls=TLS if tls else None)
    try:
        c.login()
    except Exception:
        c.close()
        raise
    return c


def download(port, ctx, tls=False):
    c = _login(port, tls)
    try:
        t0 = time.perf_counter()
        n = c.retr("/bench/big/1g.bin")
        dt = time.perf_counter() - t0
    finally:
        c.quit()
    if n != fixture.BIG_SIZE:
        raise FtpError("downloaded %d bytes of %d" % (n, fixture.BIG_SIZE))
    ctx.moved = n
    return {"t1" if tls else "s1": n / MB / dt}, 0


def upload(port, ctx, tls=False):
    name = "up-%s-%d.bin" % (ctx.server.name, ctx.rep)
    target = os.path.join(ctx.paths["upload"], name)
    # The write-back of the previous run's file must not land in this one.
    os.sync()
    c = _login(port, tls)
    try:
        with open(ctx.paths["big"], "rb") as f:
            t0 = time.perf_counter()
            n = c.stor("/bench/upload/" + name, f)
            dt = time.perf_counter() - t0
    finally:
        c.quit()
    size = os.path.getsize(target)
    os.remove(target)
    if n != fixture.BIG_SIZE or size != fixture.BIG_SIZE:
        raise FtpError("uploaded %d bytes, %d on disk, of %d" % (n, size, fixture.BIG_SIZE))
    ctx.moved = n
    return {"t2" if tls else "s2": n / MB / dt}, 0


def small_files(port, ctx, tls=False):
    c = _login(port, tls)
    errors = 0
    try:
        c.expect(c.cmd("CWD /bench/small"), 250)
        t0 = time.perf_counter()
        for i in range(fixture.SMALL_COUNT):
            if c.retr(fixture.small_name(i)) != fixture.SMALL_SIZE:
                errors += 1
        dt = time.perf_counter() - t0
    finally:
        c.quit()
    ctx.moved = (fixture.SMALL_COUNT - errors) * fixture.SMALL_SIZE
    return {"t3" if tls else "s3": fixture.SMALL_COUNT / dt}, errors


def big_listing(port, ctx):
    c = _login(port)
    try:
        c.expect(c.cmd("CWD /bench/list"), 250)
        t0 = time.perf_counter()
        listing = c.list()
        dt = time.perf_counter() - t0
    finally:
        c.quit()
    entries = sum(1 for line in listing.split(b"\n") if b"e" in line and b".txt" in line)
    ctx.moved = len(listing)
    return {"s4": dt}, (0 if entries == fixture.LIST_COUNT else 1)


def _concurrent_client(port, index, barrier, failures):
    try:
        barrier.wait(30)
        c = _login(port)
        try:
            c.expect(c.cmd("CWD /bench/conc"), 250)
            if len(c.list()) == 0:
                raise FtpError("empty listing")
            if c.retr(fixture.conc_name(index)) != fixture.CONC_SIZE:
                raise FtpError("short download")
            c.expect(c.cmd("QUIT"), 221)
        finally:
            c.close()
    except (OSError, FtpError, threading.BrokenBarrierError) as e:
        failures.append("%s: %s" % (type(e).__name__, e))


# The 100 clients run in several processes: in one Python process their
# threads queue on the interpreter lock and the client, not the server,
# becomes what is measured.
CLIENT_PROCESSES = 4


def _client_process(port, indices, barrier, results):
    failures = []
    workers = [threading.Thread(target=_concurrent_client, args=(port, i, barrier, failures), daemon=True)
               for i in indices]
    for w in workers:
        w.start()
    deadline = time.monotonic() + 180
    for w in workers:
        w.join(max(0.0, deadline - time.monotonic()))
        if w.is_alive():
            failures.append("client still running after 180 s")
    usage = resource.getrusage(resource.RUSAGE_SELF)
    results.put((failures, usage.ru_utime + usage.ru_stime))


def concurrent(port, ctx, clients=100, rounds=5):
    mp = multiprocessing.get_context("fork")
    failures = []
    t0 = time.perf_counter()
    for _ in range(rounds):
        barrier = mp.Barrier(clients)
        results = mp.Queue()
        groups = [list(range(clients))[k::CLIENT_PROCESSES] for k in range(CLIENT_PROCESSES)]
        procs = [mp.Process(target=_client_process, args=(port, g, barrier, results), daemon=True)
                 for g in groups]
        for p in procs:
            p.start()
        for _p in procs:
            try:
                round_failures, cpu = results.get(timeout=200)
            except queue.Empty:
                failures.append("client process gave no result within 200 s")
                continue
            failures.extend(round_failures)
            ctx.child_cpu += cpu
        for p in procs:
            p.join(10)
            if p.is_alive():
                p.kill()
                p.join(5)
    dt = time.perf_counter() - t0
    if failures:
        ctx.note = failures[0]
    # The listings are small beside the files; the files alone are counted.
    ctx.moved = (clients * rounds - len(failures)) * fixture.CONC_SIZE
    return {"s5": dt}, len(failures)


def logins(port, ctx, count=500, tls=False):
    errors = 0
    t0 = time.perf_counter()
    for _ in range(count):
        try:
            c = _login(port, tls)
            try:
                c.expect(c.cmd("QUIT"), 221)
            finally:
                c.close()
        except (OSError, FtpError) as e:
            errors += 1
            ctx.note = str(e)
    dt = time.perf_counter() - t0
    ctx.ops = count - errors
    return {"t6" if tls else "s6": dt * 1000 / count}, errors


def idle_sessions(port, ctx, count=1000):
    sessions = []
    rss0 = procstat.memory_mb(ctx.server.proc.pid)[0]
    try:
        for _ in range(count):
            try:
                sessions.append(_login(port))
            except (OSError, FtpError) as e:
                ctx.note = str(e)
        time.sleep(1.0)  # let the server finish setting up the last sessions
        rss, pss = procstat.memory_mb(ctx.server.proc.pid)
        answered = 0
        for c in sessions:
            c.send("NOOP")
        deadline = time.monotonic() + 30
        for c in sessions:
            try:
                c.sock.settimeout(max(0.1, deadline - time.monotonic()))
                if c.reply()[0] == 200:
                    answered += 1
            except (OSError, FtpError):
                pass
    finally:
        for c in sessions:
            try:
                c.send("QUIT")
            except OSError:
                pass
            c.close()
    return {"s7_rss0": rss0, "s7_rss": rss, "s7_pss": pss, "s7_noop": answered}, count - answered


SCENARIOS = [
    ("1", download),
    ("2", upload),
    ("3", small_files),
    ("4", big_listing),
    ("5", concurrent),
    ("6", logins),
    ("7", idle_sessions),
    # The same with TLS, against the servers configured for it.
    ("t1", lambda port, ctx: download(port, ctx, tls=True)),
    ("t2", lambda port, ctx: upload(port, ctx, tls=True)),
    ("t3", lambda port, ctx: small_files(port, ctx, tls=True)),
    ("t6", lambda port, ctx: logins(port, ctx, tls=True)),
]


# -- the raw loopback limits ------------------------------------------------

def _forked_sender(send):
    """Listens on 127.0.0.1, forks a child that accepts one connection, hands
    it to `send` and ends. Returns (port, pid) for the parent to connect to
    and reap."""
    listener = socket.socket()
    listener.bind((HOST, 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            listener.settimeout(30)
            conn, _ = listener.accept()
            send(conn)
            conn.close()
            code = 0
        finally:
            os._exit(code)
    listener.close()
    return port, pid


def _receive(port, pid, out=None):
    """recv_into a 128 KiB buffer from the sender until it closes, writing
    the bytes to `out` when given, as the FTP client does. Returns (bytes,
    seconds)."""
    view = memoryview(bytearray(BUFFER_SIZE))
    total = 0
    try:
        with socket.create_connection((HOST, port), timeout=60) as s:
            t0 = time.perf_counter()
            while True:
                n = s.recv_into(view)
                if n == 0:
                    break
                total += n
                if out:
                    out.write(view[:n])
            if out:
                out.flush()
            return total, time.perf_counter() - t0
    finally:
        os.waitpid(pid, 0)


def loopback_tcp(size=1 << 30, chunk=1 << 20):
    """One TCP connection on 127.0.0.1 without any file: a forked sender
    send()s `size` bytes from memory, this process recv_into()s them as the
    FTP client does. Returns MB/s."""
    def send(conn):
        block = bytes(chunk)
        for _ in range(size // chunk):
            conn.sendall(block)
    total, dt = _receive(*_forked_sender(send))
    if total != size:
        raise FtpError("loopback received %d bytes" % total)
    return total / MB / dt


def loopback_ceiling(path, write_to=None):
    """One TCP connection on 127.0.0.1: a forked sender does sendfile() of the
    (cached) file, this process receives with recv_into a 128 KiB buffer and
    discards the bytes, or writes them to `write_to` as an upload would.
    Returns MB/s."""
    def send(conn):
        with open(path, "rb") as f:
            conn.sendfile(f)
    if write_to:
        os.sync()  # as before every upload
    out = open(write_to, "wb") if write_to else None
    try:
        total, dt = _receive(*_forked_sender(send), out)
    finally:
        if out:
            out.close()
            os.remove(write_to)
    if total != os.path.getsize(path):
        raise FtpError("loopback received %d bytes" % total)
    return total / MB / dt

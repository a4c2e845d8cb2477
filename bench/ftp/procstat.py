"""CPU time and memory of a server's process tree, read from /proc.

Each server runs under reaper.py, a subreaper: the root PID given here is
the reaper's. Forking servers (a process or two per session) are measured
as the whole tree below the reaper: the CPU of every live process plus what
reaped processes left in their parents' (or the reaper's) cutime/cstime,
and the memory of every live process. The reaper's own CPU and memory are
left out."""

import os
import time

TICK = os.sysconf("SC_CLK_TCK")


def _stat_fields(pid):
    with open("/proc/%d/stat" % pid, "rb") as f:
        raw = f.read()
    # The command name may hold spaces and parentheses: split after the last ')'.
    return raw[raw.rindex(b")") + 2:].split()


def _children_map():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            ppid = int(_stat_fields(int(entry))[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    return children


def tree(pid):
    """The pid and every live descendant."""
    children = _children_map()
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, ()))
    return out


def cpu_seconds(pid):
    """User + system CPU of the tree below the reaper `pid`, reaped
    processes included."""
    total = 0
    for p in tree(pid):
        try:
            f = _stat_fields(p)
        except OSError:
            continue
        # Fields after the name: state=0 ... utime=11 stime=12 cutime=13 cstime=14.
        total += int(f[13]) + int(f[14])
        if p != pid:
            total += int(f[11]) + int(f[12])
    return total / TICK


def memory_mb(pid):
    """(RSS, PSS) of the tree below the reaper `pid` in MB (10^6 bytes)."""
    rss = pss = 0
    for p in tree(pid)[1:]:
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            continue
    return rss * 1024 / 1e6, pss * 1024 / 1e6


def reset_peaks(pid):
    """Restarts the peak resident memory (VmHWM) of every process of the
    tree below the reaper `pid` from its current RSS."""
    for p in tree(pid)[1:]:
        try:
            with open("/proc/%d/clear_refs" % p, "w") as f:
                f.write("5")
        except OSError:
            continue


def peak_rss_mb(pid):
    """The sum of the peak resident memory (VmHWM) of the live processes of
    the tree below the reaper `pid`, in MB."""
    total = 0
    for p in tree(pid)[1:]:
        try:
            with open("/proc/%d/status" % p) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total * 1024 / 1e6


class PeakSampler:
    """The highest RSS of the tree below the reaper `pid` while it runs,
    sampled every `interval` seconds in a thread of its own: session
    processes of a forking server end before the run does, so their peak is
    seen only by sampling. Reads /proc only; a few hundredths of a core."""

    def __init__(self, pid, interval=0.25):
        import threading
        self.pid = pid
        self.interval = interval
        self.peak = 0.0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self._stop.is_set():
            self.peak = max(self.peak, memory_mb(self.pid)[0])
            self._stop.wait(self.interval)

    def __enter__(self):
        reset_peaks(self.pid)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(5)
        self.peak = max(self.peak, peak_rss_mb(self.pid))
        return False


def settle(pid, baseline, timeout):
    """Waits (bounded) until the tree is back to `baseline` processes, so a
    session process that is still ending is not measured half-way."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if len(tree(pid)) <= baseline:
            return True
        time.sleep(0.05)
    return False


def threads(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("Threads:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0

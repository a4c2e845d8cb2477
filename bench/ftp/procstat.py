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

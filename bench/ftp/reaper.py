"""Runs one server as the child of a child subreaper, so that the CPU time of
every process the server forks ends up in this process's cutime/cstime,
also for session processes that outlive their parent (re-parented here
rather than to init, where their CPU would be lost to the measurement).

    reaper.py PROGRAM ARGS...

SIGTERM and SIGINT are passed on to the server; the exit status is the
server's."""

import ctypes
import os
import signal
import sys

PR_SET_CHILD_SUBREAPER = 36


def main():
    argv = sys.argv[1:]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("reaper: prctl failed: %s" % os.strerror(ctypes.get_errno()), file=sys.stderr, flush=True)
    child = os.fork()
    if child == 0:
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)

    def forward(sig, _frame):
        try:
            os.kill(child, sig)
        except ProcessLookupError:
            pass

    signal.signal(signal.SIGTERM, forward)
    signal.signal(signal.SIGINT, forward)
    while True:
        try:
            pid, status = os.waitpid(-1, 0)
        except ChildProcessError:
            sys.exit(0)
        if pid == child:
            sys.exit(os.waitstatus_to_exitcode(status) & 0xFF)


if __name__ == "__main__":
    main()

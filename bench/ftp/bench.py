"""Runs the comparative FTP benchmark: starts the four servers, runs every
scenario against every server in interleaved order (A B C D, B C D A, ...),
with the raw loopback limits measured in the same rotation, runs the two
engine benchmarks, and prints the table of medians and ranges and the table
of server CPU per GB and peak memory. Started by bench/run.sh, which
installs and builds first; see bench/README.md."""

import argparse
import datetime
import json
import os
import platform
import re
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture  # noqa: E402
import procstat  # noqa: E402
import scenarios  # noqa: E402
import servers  # noqa: E402

ORDER = ["corvane", "vsftpd", "pure-ftpd", "pyftpdlib"]
OURS = "corvane"
ENGINE_BENCH_TIMEOUT = 900


def log(msg):
    print("[%s] %s" % (time.strftime("%H:%M:%S"), msg), file=sys.stderr, flush=True)


def client_cpu():
    r = resource.getrusage(resource.RUSAGE_SELF)
    return r.ru_utime + r.ru_stime


def warm_cache(root):
    """Reads the files the transfers use, so that both the loopback ceiling
    and the servers send from the page cache."""
    p = fixture.paths(root)
    files = [p["big"]] + [os.path.join(p["conc"], fixture.conc_name(i)) for i in range(fixture.CONC_COUNT)]
    files += [os.path.join(p["small"], fixture.small_name(i)) for i in range(fixture.SMALL_COUNT)]
    buf = bytearray(1 << 20)
    for path in files:
        with open(path, "rb", buffering=0) as f:
            while f.readinto(buf):
                pass


class Results:
    def __init__(self):
        self.values = {}   # metric -> server -> [values]
        self.errors = {}   # scenario -> server -> count
        self.cpu = {}      # scenario -> server -> [(server_cpu, client_cpu)]
        self.cost = {}     # scenario -> server -> [server CPU s per GB moved, or ms per operation]
        self.peak = {}     # scenario -> server -> [peak RSS MB of the server's tree]
        self.notes = {}    # (scenario, server) -> first failure text
        self.ceiling = {}  # raw limit key -> [MB/s]
        self.engine = []   # (label, text) lines of the engine benchmarks

    def add(self, scenario, server, metrics, errors, cpu, ctx=None, peak=None):
        for key, value in metrics.items():
            self.values.setdefault(key, {}).setdefault(server, []).append(value)
        self.errors.setdefault(scenario, {}).setdefault(server, 0)
        self.errors[scenario][server] += errors
        if cpu is not None:
            self.cpu.setdefault(scenario, {}).setdefault(server, []).append(cpu)
            if ctx is not None and metrics and ctx.moved > 0:
                self.cost.setdefault(scenario, {}).setdefault(server, []).append(cpu[0] / (ctx.moved / 1e9))
            elif ctx is not None and metrics and ctx.ops > 0:
                self.cost.setdefault(scenario, {}).setdefault(server, []).append(cpu[0] * 1000 / ctx.ops)
        if peak is not None and metrics:
            self.peak.setdefault(scenario, {}).setdefault(server, []).append(peak)


def run_one(sid, fn, server, rep, res, root, tsv):
    ctx = scenarios.Context(root, rep, server)
    fixture.clear_uploads(root)
    procstat.settle(server.proc.pid, server.baseline, 10)
    s0, c0 = procstat.cpu_seconds(server.proc.pid), client_cpu()
    with procstat.PeakSampler(server.proc.pid) as sampler:
        t0 = time.perf_counter()
        try:
            metrics, errors = fn(server.port, ctx)
        except Exception as e:  # one failed run counts as an error; the run goes on
            metrics, errors = {}, 1
            ctx.note = ctx.note or "%s: %s" % (type(e).__name__, e)
        wall = time.perf_counter() - t0
        procstat.settle(server.proc.pid, server.baseline, 10)
    cpu = (procstat.cpu_seconds(server.proc.pid) - s0, client_cpu() - c0 + ctx.child_cpu)
    res.add(sid, server.name, metrics, errors, cpu, ctx, sampler.peak)
    if ctx.note and (sid, server.name) not in res.notes:
        res.notes[(sid, server.name)] = ctx.note
    shown = " ".join("%s=%.4g" % kv for kv in metrics.items())
    log("scenario %s rep %d %-9s %s errors=%d wall=%.2fs cpu server=%.2fs client=%.2fs peak=%.0fMB%s"
        % (sid, rep + 1, server.name, shown, errors, wall, cpu[0], cpu[1], sampler.peak,
           "  (" + ctx.note + ")" if ctx.note else ""))
    tsv.write("%s\t%d\t%s\t%s\t%d\t%.3f\t%.3f\t%.3f\t%s\n" % (
        sid, rep + 1, server.name, json.dumps(metrics), errors, wall, cpu[0], cpu[1], ctx.note or ""))
    tsv.flush()
    if not server.available:
        server.reason = "stopped during scenario %s" % sid


def _stats_summary(data):
    """The statistics benchmark in a few lines: loading, then each view's
    slowest sort column and its filtered form."""
    by_name = {b["name"]: b for b in data["benchmarks"]}

    def ms(b):
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        return b["real_time"] * scale

    lines = []
    load = next((b for n, b in by_name.items() if n.startswith("BM_Load")), None)
    if load:
        lines.append(("statistics: load of the log", "%9.1f ms  (log %.1f MB, table %.1f MB = %.2f x log, "
                      "peak growth %.2f x log)" % (ms(load), load.get("log_MB", 0), load.get("table_MB", 0),
                                                   load.get("table_x_log", 0), load.get("peak_growth_x_log", 0))))
    for view in range(6):
        sorts = [b for n, b in by_name.items() if n.startswith("BM_View/view:%d/" % view)]
        filtered = by_name.get("BM_FilteredView/view:%d" % view)
        if not sorts:
            continue
        worst = max(sorts, key=ms)
        lines.append(("statistics: view %d, slowest of %d sort columns" % (view, len(sorts)),
                      "%9.1f ms  (rows %d%s)" % (ms(worst), worst.get("rows", 0),
                                                 ", filtered %.1f ms" % ms(filtered) if filtered else "")))
    return lines


def run_engine_benches(build, res, run_dir):
    stats = os.path.join(build, "bench", "stats_bench")
    rebuild = os.path.join(build, "bench", "records_rebuild", "records_rebuild_bench")
    if os.access(stats, os.X_OK):
        log("scenario 8: statistics views on 1,000,000 records")
        try:
            out = subprocess.run([stats, "--benchmark_format=json"], capture_output=True, text=True,
                                 timeout=ENGINE_BENCH_TIMEOUT, cwd=build)
            with open(os.path.join(run_dir, "stats_bench.json"), "w") as f:
                f.write(out.stdout)
            res.engine.extend(_stats_summary(json.loads(out.stdout)))
        except (subprocess.TimeoutExpired, ValueError, KeyError) as e:
            res.engine.append(("stats_bench", "failed: %s" % e))
    else:
        res.engine.append(("stats_bench", "n/a (not built: %s)" % stats))
    if os.access(rebuild, os.X_OK):
        log("scenario 8: last-connections rebuild on 1,000,000 records")
        try:
            out = subprocess.run([rebuild], capture_output=True, text=True, timeout=ENGINE_BENCH_TIMEOUT,
                                 cwd=build)
            mix = ""
            for line in out.stdout.splitlines():
                if line.endswith(":"):
                    mix = line[:-1].replace("1000000 records, ", "")
                    continue
                m = re.match(r"\s*(.*?)\s+best\s+([\d.]+) ms\s+median\s+([\d.]+) ms", line)
                if m:
                    what = "rebuild" if m.group(1).startswith("rebuild") else "plain read"
                    res.engine.append(("last connections, %s: %s" % (mix, what),
                                       "%9.1f ms  (best %s ms)" % (float(m.group(3)), m.group(2))))
        except subprocess.TimeoutExpired as e:
            res.engine.append(("records_rebuild_bench", "failed: %s" % e))
    else:
        res.engine.append(("records_rebuild_bench", "n/a (not built: %s)" % rebuild))


# -- the table ---------------------------------------------------------------

def fmt(v):
    if v is None:
        return "n/a"
    a = abs(v)
    if a >= 1000:
        return "%.0f" % v
    if a >= 100:
        return "%.1f" % v
    if a >= 1:
        return "%.2f" % v
    return "%.4f" % v


def load_average():
    try:
        with open("/proc/loadavg") as f:
            return " ".join(f.read().split()[:3])
    except OSError:
        return "?"


def span(values):
    return "%s-%s" % (fmt(min(values)), fmt(max(values))) if values else "n/a"


# The raw limits of one TCP connection on 127.0.0.1, measured in the same
# rotation as the servers: (key, scenario it bounds, title).
RAW_LIMITS = [
    ("raw_tcp", "1", "raw loopback TCP: send from memory -> recv, discarded"),
    ("raw_sendfile", "1", "raw sendfile of the 1 GiB file -> recv, discarded"),
    ("raw_write", "2", "raw sendfile -> recv -> write to a file"),
]
# The limit that ours is measured against, per scenario metric.
RAW_FOR = {"s1": "raw_sendfile", "s2": "raw_write"}


def measure_raw(key, big, upload_dir):
    if key == "raw_tcp":
        return scenarios.loopback_tcp()
    if key == "raw_sendfile":
        return scenarios.loopback_ceiling(big)
    return scenarios.loopback_ceiling(big, os.path.join(upload_dir, "ceiling.bin"))


def table(res, srv, args, started, finished, loads):
    names = [s.name for s in srv]
    peers = [n for n in names if n != OURS]
    width = 58
    cell = 24
    out = []
    out.append("Corvane FTP Server: comparative benchmark on 127.0.0.1")
    out.append("run %s .. %s, host %s, %d cores, kernel %s, %d repetitions interleaved"
               % (started, finished, platform.node(), os.cpu_count(), platform.release(), args.reps))
    out.append("load average at start %s, at end %s (other work on the machine moves the figures)" % loads)
    for s in srv:
        out.append("  %-10s %s" % (s.name, "port %d" % s.port if s.reason is None else "n/a: " + s.reason))
    out.append("")
    out.append("median (min-max) of the repetitions; ratio = ours' median against the best peer's median, "
               "worst = ours' worst")
    out.append("repetition against it; above 1.00 means ours is better (throughput: ours/best, "
               "time and memory: best/ours)")
    head = "%-*s %-8s" % (width, "scenario", "unit") + "".join(" %*s" % (cell - 1, n) for n in names) + "%11s %6s %6s" % (
        "best peer", "ratio", "worst")
    out.append(head)
    out.append("-" * len(head))

    def shown(values):
        return "%s (%s)" % (fmt(statistics.median(values)), span(values)) if values else "n/a"

    def row(title, unit, per_server, higher):
        med = {n: statistics.median(v) for n, v in per_server.items() if v}
        peer_vals = [(med[n], n) for n in peers if n in med]
        best = (max if higher else min)(peer_vals) if peer_vals else None
        ratio = worst = None
        ours = per_server.get(OURS)
        if best is not None and ours and best[0] > 0 and min(ours) > 0:
            if higher:
                ratio, worst = med[OURS] / best[0], min(ours) / best[0]
            else:
                ratio, worst = best[0] / med[OURS], best[0] / max(ours)
        out.append("%-*s %-8s" % (width, title, unit) + "".join(" %*s" % (cell - 1, shown(per_server.get(n)))
                                                                for n in names)
                   + "%11s %6s %6s" % (best[1] if best else "n/a", "%.2f" % ratio if ratio is not None else "n/a",
                                       "%.2f" % worst if worst is not None else "n/a"))

    for key, title, unit, higher in scenarios.METRICS:
        values = res.values.get(key, {})
        row(title, unit, values, higher)
        raw_key = RAW_FOR.get(key)
        raw = res.ceiling.get(raw_key)
        if raw and values.get(OURS):
            out.append("%-*s %-8s %*s   ours' median is %.0f%% of it" % (
                width, "   " + next(t for k, _, t in RAW_LIMITS if k == raw_key), unit, cell, shown(raw),
                100 * statistics.median(values[OURS]) / statistics.median(raw)))
    out.append("")
    out.append("raw limits of one loopback TCP connection (the benchmark's own receiver, recv_into 128 KiB)")
    for key, _, title in RAW_LIMITS:
        vals = res.ceiling.get(key, [])
        out.append("  %-60s %s MB/s" % (title, shown(vals)))
    out.append("")
    out.append("errors over all repetitions")
    out.append("%-*s %-8s" % (width, "scenario", "") + "".join(" %*s" % (cell - 1, n) for n in names))
    for sid, _ in scenarios.SCENARIOS:
        errs = res.errors.get(sid, {})
        out.append("%-*s %-8s" % (width, sid, "") + "".join(
            " %*s" % (cell - 1, errs[n] if n in errs else "n/a") for n in names))
    out.append("")
    out.append("server cost, medians (min-max): CPU seconds of the server's process tree per GB moved "
               "(per 1000 logins for 6), and")
    out.append("the peak resident memory of the tree during the run (MB; sampled, plus the peak of "
               "the processes alive at its end)")
    out.append("%-10s %-14s" % ("scenario", "") + "".join(" %*s" % (cell - 1, n) for n in names))
    for sid, _ in scenarios.SCENARIOS:
        cost = res.cost.get(sid, {})
        if cost:
            unit = "CPU s/1000" if sid == "6" else "CPU s/GB"
            # Per operation in ms is per 1000 operations in s.
            out.append("%-10s %-14s" % (sid, unit) + "".join(" %*s" % (cell - 1, shown(cost.get(n))) for n in names))
        peak = res.peak.get(sid, {})
        if peak:
            out.append("%-10s %-14s" % (sid if not cost else "", "peak RSS MB")
                       + "".join(" %*s" % (cell - 1, shown(peak.get(n))) for n in names))
    out.append("")
    out.append("CPU seconds per run, medians: server (process tree) / client (this process)")
    out.append("%-10s" % "scenario" + "".join("%20s" % n for n in names))
    for sid, _ in scenarios.SCENARIOS:
        cells = []
        for n in names:
            v = res.cpu.get(sid, {}).get(n)
            if v:
                cells.append("%20s" % ("%.2f / %.2f" % (statistics.median(x[0] for x in v),
                                                        statistics.median(x[1] for x in v))))
            else:
                cells.append("%20s" % "n/a")
        out.append("%-10s" % sid + "".join(cells))
    if res.notes:
        out.append("")
        out.append("first failure of each scenario and server")
        for (sid, n), note in sorted(res.notes.items()):
            out.append("  %s %-10s %s" % (sid, n, note[:160]))
    out.append("")
    out.append("8 engine benchmarks, ours only, on a 1,000,000-record access log (medians; full output in "
               "build/bench-run/)")
    for label, text in res.engine:
        out.append("  %-62s %s" % (label, text))
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--run-dir", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--pure-ftpd", required=True)
    parser.add_argument("--corvane-binary", help="our server (default <build>/corvane-ftpserver)")
    parser.add_argument("--out", required=True)
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--servers", default=",".join(ORDER))
    parser.add_argument("--scenarios", default="1,2,3,4,5,6,7,8,t1,t2,t3,t6")
    args = parser.parse_args()

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(130))
    started = datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")
    load_start = load_average()
    wanted = args.scenarios.split(",")

    if fixture.make(args.fixture):
        log("fixture made under %s" % args.fixture)
    fixture.clear_uploads(args.fixture)
    log("warming the page cache")
    warm_cache(args.fixture)

    shutil.rmtree(args.run_dir, ignore_errors=True)
    os.makedirs(os.path.join(args.run_dir, "pids"))
    # One throw-away certificate for every server that speaks TLS.
    servers.TLS_FILES = servers.make_certificate(os.path.join(args.run_dir, "tls"))
    makers = {
        "corvane": lambda: servers.Corvane(args.run_dir, args.fixture, args.corvane_binary
                                           or os.path.join(args.build, "corvane-ftpserver")),
        "vsftpd": lambda: servers.Vsftpd(args.run_dir, args.fixture),
        "pure-ftpd": lambda: servers.PureFtpd(args.run_dir, args.fixture, args.pure_ftpd),
        "pyftpdlib": lambda: servers.Pyftpdlib(args.run_dir, args.fixture),
    }
    srv = [makers[n]() for n in ORDER if n in args.servers.split(",")]
    res = Results()
    try:
        for s in srv:
            s.start()
            log("%-9s %s" % (s.name, "port %d pid %d" % (s.port, s.proc.pid) if s.reason is None
                             else "n/a: " + s.reason))
        big = fixture.paths(args.fixture)["big"]
        upload_dir = fixture.paths(args.fixture)["upload"]
        with open(os.path.join(args.run_dir, "runs.tsv"), "w") as tsv:
            tsv.write("scenario\trep\tserver\tmetrics\terrors\twall_s\tserver_cpu_s\tclient_cpu_s\tnote\n")
            for sid, fn in scenarios.SCENARIOS:
                if sid not in wanted:
                    continue
                # The raw limits that bound this scenario take their turn in
                # the rotation like one more server.
                raws = [key for key, bound, _ in RAW_LIMITS if bound == sid]
                turns = srv + raws
                for rep in range(args.reps):
                    for i in range(len(turns)):
                        turn = turns[(i + rep) % len(turns)]
                        if isinstance(turn, str):
                            try:
                                value = measure_raw(turn, big, upload_dir)
                                res.ceiling.setdefault(turn, []).append(value)
                                log("scenario %s rep %d %s %.0f MB/s" % (sid, rep + 1, turn, value))
                            except (OSError, scenarios.FtpError) as e:
                                log("raw limit %s failed: %s" % (turn, e))
                        elif turn.available and (turn.tls or not sid.startswith("t")):
                            run_one(sid, fn, turn, rep, res, args.fixture, tsv)
    except Exception:
        traceback.print_exc()
        raise
    finally:
        for s in srv:
            s.stop()
        fixture.clear_uploads(args.fixture)
    if "8" in wanted:
        run_engine_benches(args.build, res, args.run_dir)
    finished = datetime.datetime.now().strftime("%H:%M:%S")
    text = table(res, srv, args, started, finished, (load_start, load_average()))
    with open(args.out, "w") as f:
        f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()

#!/usr/bin/env bash
# The comparative FTP benchmark: our headless server against vsftpd,
# pure-ftpd and pyftpdlib on 127.0.0.1 with the raw loopback limits, plus the
# engine benchmarks.
# Installs what it needs from Debian, builds if needed, makes the fixture
# tree once, runs, prints the table and writes it to build/bench-results.txt.
# See bench/README.md.
#
#   bench/run.sh [--reps N (default 5)] [--servers a,b] [--scenarios 1,2,...]
#
# Every process it starts is recorded by PID and ended on exit, on failure
# too. The whole run is bounded by RUN_TIMEOUT seconds (default 3000).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
fixture="$build/bench-fixture"
run_dir="$build/bench-run"
results="$build/bench-results.txt"
pure_dir="$build/bench-pure-ftpd"
pure_bin="$pure_dir/usr/sbin/pure-ftpd"
python=/usr/bin/python3
run_timeout=${RUN_TIMEOUT:-3000}

say() { echo "[$(date +%H:%M:%S)] $*" >&2; }

# -- ending what we started ---------------------------------------------------
bench_pid=""
own_policy=""
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    [[ -n "$own_policy" ]] && rm -f /usr/sbin/policy-rc.d
    if [[ -n "$bench_pid" ]] && kill -0 "$bench_pid" 2>/dev/null; then
        kill -TERM "$bench_pid" 2>/dev/null || true
        for _ in $(seq 1 100); do kill -0 "$bench_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$bench_pid" 2>/dev/null || true
    fi
    # Servers the benchmark program could not end itself (it was killed):
    # each ran as the leader of its own process group, recorded here by PID.
    if [[ -d "$run_dir/pids" ]]; then
        for f in "$run_dir"/pids/*.pid; do
            [[ -e "$f" ]] || continue
            pid=$(cat "$f")
            if [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null; then
                say "ending leftover server $(basename "$f" .pid) (pid $pid)"
                kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
                sleep 1
                kill -KILL -- "-$pid" 2>/dev/null || true
            fi
            rm -f "$f"
        done
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# -- Debian packages ----------------------------------------------------------
apt_get() { apt-get -o DPkg::Lock::Timeout=300 -y --no-install-recommends "$@"; }

missing=()
for pkg in vsftpd python3-pyftpdlib curl python3; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
    say "installing ${missing[*]}"
    # Installing vsftpd must not start a system service on port 21: a
    # policy-rc.d that refuses every start, removed afterwards only if it
    # was ours.
    if [[ ! -e /usr/sbin/policy-rc.d ]]; then
        printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
        chmod 755 /usr/sbin/policy-rc.d
        own_policy=1
    fi
    apt-get -o DPkg::Lock::Timeout=300 update -q >/dev/null
    status=0
    DEBIAN_FRONTEND=noninteractive apt_get install "${missing[@]}" >/dev/null || status=$?
    if [[ -n "$own_policy" ]]; then rm -f /usr/sbin/policy-rc.d; own_policy=""; fi
    ((status == 0)) || { say "apt-get install failed"; exit 1; }
fi

# pure-ftpd conflicts with vsftpd: unpack its package under build/ and run
# the binary from there.
if [[ ! -x "$pure_bin" ]]; then
    say "unpacking pure-ftpd into $pure_dir"
    tmp=$(mktemp -d)
    (cd "$tmp" && apt-get -o DPkg::Lock::Timeout=300 download pure-ftpd >/dev/null 2>&1) || {
        apt-get -o DPkg::Lock::Timeout=300 update -q >/dev/null
        (cd "$tmp" && apt-get -o DPkg::Lock::Timeout=300 download pure-ftpd >/dev/null 2>&1)
    }
    mkdir -p "$pure_dir"
    dpkg -x "$tmp"/pure-ftpd_*.deb "$pure_dir"
    rm -rf "$tmp"
    # Its libraries (libsodium, libssl, libpam, libcap) are the ones Debian
    # installs for its own dependencies; bring any that are missing.
    if ldd "$pure_bin" | grep -q "not found"; then
        apt_get install libsodium23 libssl3 libpam0g libcap2 libcrypt1 >/dev/null
    fi
fi

# -- our build ----------------------------------------------------------------
# Always brought up to date (a no-op build takes under a second), so the run
# never measures a stale binary. A failed build stops the run unless an
# earlier binary exists, which is then measured with a warning.
mkdir -p "$build"
say "building the project (incremental)"
if ! bash "$root/scripts/build.sh" >"$build/bench-build.log" 2>&1; then
    if [[ -x "$build/corvane-ftpserver" ]]; then
        say "WARNING: the build failed (see $build/bench-build.log); measuring the existing binaries"
    else
        say "the build failed (see $build/bench-build.log)"
        exit 1
    fi
fi

# -- the run ------------------------------------------------------------------
# 1000 idle sessions and 100 concurrent clients need file descriptors.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

say "running the benchmark (bounded by ${run_timeout} s)"
timeout --signal=TERM --kill-after=30 "$run_timeout" "$python" "$root/bench/ftp/bench.py" \
    --fixture "$fixture" --run-dir "$run_dir" --build "$build" --pure-ftpd "$pure_bin" \
    --out "$results" "$@" &
bench_pid=$!
status=0
wait "$bench_pid" || status=$?
bench_pid=""
((status == 0)) && say "table written to $results"
exit "$status"

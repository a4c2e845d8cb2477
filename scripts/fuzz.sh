#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang into build-fuzz/ and runs
# them: scripts/fuzz.sh [target] [seconds]. Without a target every one runs in
# turn; the default is 60 seconds each. Installs clang when it is missing.
#
# Each target starts from its seeds (tests/data/..., named in
# fuzz/CMakeLists.txt) and keeps what it learns in build-fuzz/corpus/<target>/.
# A fault is written to build-fuzz/findings/<target>/; copy the file into
# tests/data/fuzz/<target>/ with a name that says what it holds, fix the fault,
# and the replay test (ctest -R fuzz.<target>) keeps it fixed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-}
seconds=${2:-60}
build="$root/build-fuzz"

if ! command -v clang++ >/dev/null; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 update -q
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends clang
fi
"$root/scripts/install-deps.sh" >/dev/null

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_FUZZ=ON -DBUILD_TESTING=OFF -DCORVANE_BENCH=OFF >/dev/null
if [ -n "$target" ]; then
    cmake --build "$build" -j 2 --target "fuzz_$target"
    targets=("$target")
else
    cmake --build "$build" -j 2
    targets=()
    for seeds in "$build"/fuzz/*.seeds; do targets+=("$(basename "$seeds" .seeds)"); done
fi

status=0
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    findings="$build/findings/$t"
    mkdir -p "$corpus" "$findings"
    seeds=()
    while IFS= read -r folder; do
        [ -d "$folder" ] && seeds+=("$folder")
    done <"$build/fuzz/$t.seeds"
    echo "== $t: $seconds s"
    # The learnt corpus comes first: libFuzzer adds what it finds there.
    "$build/fuzz/fuzz_$t" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$findings/" -rss_limit_mb=1024 -timeout=10 || status=1
done
exit $status

#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
#
#   scripts/test.sh          the normal build, in build/
#   scripts/test.sh --asan   AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#   scripts/test.sh --tsan   ThreadSanitizer, in build-tsan/
#
# Every test runs in each, the end-to-end tests included (they start the
# binary of the same build folder). A sanitizer report fails the test that
# caused it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen

case "${1:-}" in
    "")
        "$root/scripts/build.sh"
        build="$root/build"
        ;;
    --asan | --tsan)
        if [ "$1" = --asan ]; then
            build="$root/build-asan" sanitize=address
            # A report ends the process with a failure; leaks are reported too.
            export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
            export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        else
            build="$root/build-tsan" sanitize=thread
            export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
        fi
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=$sanitize \
            -DCORVANE_BENCH=OFF >/dev/null
        cmake --build "$build" -j "$(nproc)"
        ;;
    *)
        echo "usage: scripts/test.sh [--asan | --tsan]" >&2
        exit 2
        ;;
esac
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600

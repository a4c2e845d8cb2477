#!/usr/bin/env bash
# Refreshes the pictures of the README (docs/screenshots/) from the ones the
# window tests take on Qt's offscreen platform. Needs a build (scripts/build.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
cd "$root/build"
CORVANE_SCREENSHOTS="$shots" QT_QPA_PLATFORM=offscreen tests/options_window_test >/dev/null
CORVANE_SCREENSHOTS="$shots" QT_QPA_PLATFORM=offscreen tests/statistics_window_test >/dev/null
mkdir -p "$root/docs/screenshots"
cp "$shots/options-window-en-page2.png" "$root/docs/screenshots/options-window.png"
cp "$shots/statistics_english_view0.png" "$root/docs/screenshots/statistics-window.png"
ls -l "$root/docs/screenshots"

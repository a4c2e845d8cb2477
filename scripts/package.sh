#!/usr/bin/env bash
# Builds the Debian package: installs what is needed, makes a release build in
# build-package/ (installed under /usr), and lets CPack make the .deb there.
# Prints the package's path. Install it with
#   sudo apt install ./build-package/corvane-ftpserver_<version>_amd64.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-package"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DCORVANE_BENCH=OFF >/dev/null
cmake --build "$out" -j "$(nproc)"
rm -f "$out"/*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls "$out"/*.deb

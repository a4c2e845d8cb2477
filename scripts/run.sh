#!/usr/bin/env bash
# Installs what is needed, builds, and runs the server with the arguments given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
bin="$root/build/corvane-ftpserver"
# Port 21 is privileged on Linux: as root, let the binary bind it without
# running the whole server with every privilege.
if [ "$(id -u)" -eq 0 ] && command -v setcap >/dev/null; then
  setcap cap_net_bind_service=+ep "$bin" 2>/dev/null || true
fi
exec "$bin" "$@"

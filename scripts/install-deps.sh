#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Safe to run again: when everything is present it changes nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6 libqrencode-dev
  qt6-charts-dev libqt6opengl6-dev
  xvfb trayer xdotool
  libssl-dev
  curl lftp python3 libcap2-bin
  dpkg-dev file gzip desktop-file-utils appstream
  # FTP clients of the end-to-end tests; gio's FTP backend needs a D-Bus session
  wget ncftp rclone libglib2.0-bin gvfs gvfs-backends dbus-daemon tzdata
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 update -q
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
fi

# Node's basic-ftp for the end-to-end tests, pinned by its package-lock.json.
# Node and npm come with the machine (Debian's npm conflicts with that Node),
# so without them this step is left out and the test says so.
basic_ftp=$(cd "$(dirname "$0")/.." && pwd)/tests/e2e/basic_ftp
stamp="$basic_ftp/node_modules/.installed-lock"
if ! command -v npm >/dev/null; then
  echo "install-deps: npm not found, the basic-ftp test cannot run" >&2
elif ! cmp -s "$basic_ftp/package-lock.json" "$stamp"; then
  # Only that one test needs it: a failure here must not stop a build or run.
  if (cd "$basic_ftp" && npm ci --no-audit --no-fund --loglevel=error); then
    cp "$basic_ftp/package-lock.json" "$stamp"
  else
    echo "install-deps: npm ci failed in $basic_ftp, the basic-ftp test cannot run" >&2
  fi
fi

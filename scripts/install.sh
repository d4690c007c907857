#!/usr/bin/env bash
# Installs the Debian packages the build, the application and the tests need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

# QUILLOMAR_INSTALL_STAMP names a file that records this script's version once everything
# was present; while it matches, nothing is checked again.
STAMP="${QUILLOMAR_INSTALL_STAMP:-}"
VERSION=$(sha256sum "$0" | cut -d' ' -f1)
if [ -n "$STAMP" ] && [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$VERSION" ]; then
  exit 0
fi
record_stamp() {
  if [ -n "$STAMP" ]; then
    mkdir -p "$(dirname "$STAMP")"
    echo "$VERSION" > "$STAMP"
  fi
}

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6svg6 qt6-translations-l10n
  qcoro-qt6-dev nlohmann-json3-dev libsimdjson-dev libsqlite3-dev libzint-dev libsodium-dev
  libmimalloc-dev
  qtkeychain-qt6-dev
  qt6-charts-dev libqt6opengl6-dev libgl-dev
  qt6-httpserver-dev qt6-websockets-dev
  qt6-multimedia-dev libzbar-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-noto-core fonts-noto-ui-core fonts-noto-cjk fonts-dejavu-core
  poppler-utils zbar-tools xvfb xauth
  # The start benchmark's offline machine: a bus of its own with a network manager on it.
  dbus-daemon
  # The Windows program: cross-built with MinGW-w64 and tested under Wine.
  g++-mingw-w64-x86-64 wine64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  record_stamp
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
record_stamp

#!/usr/bin/env bash
# Configures and builds everything into build/. Configuring every time is cheap and picks up
# new source folders and new Qt meta-object headers.
set -euo pipefail
cd "$(dirname "$0")/.."
"./scripts/install.sh"
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"

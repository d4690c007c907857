#!/usr/bin/env bash
# Configures and builds everything into build/. Configuring every time is cheap and picks up
# new source folders and new Qt meta-object headers.
set -euo pipefail
cd "$(dirname "$0")/.."
"./scripts/install.sh"
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# Qt's meta-object step does not notice headers that appeared since the last build: when the
# set of source files changed, make it scan everything again.
list_now=$(find src tests -name '*.h' -newer "$BUILD_DIR/.source_list" 2>/dev/null | head -1 || true)
files=$(find src tests -name '*.h' | sort | sha256sum | cut -d' ' -f1)
if [ ! -f "$BUILD_DIR/.source_list" ] || [ "$(cat "$BUILD_DIR/.source_list")" != "$files" ] || [ -n "$list_now" ]; then
  find "$BUILD_DIR" -path '*_autogen/timestamp' -delete 2>/dev/null || true
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"
echo "$files" > "$BUILD_DIR/.source_list"

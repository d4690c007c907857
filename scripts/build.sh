#!/usr/bin/env bash
# Builds everything into build/ (or $BUILD_DIR). When nothing changed it returns at once: the
# packages are checked only when the install script changed since it last succeeded, and
# CMake is configured only on the first build or when options are given; after that Ninja
# re-runs CMake itself when a CMake file or a source folder changes.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
export QUILLOMAR_INSTALL_STAMP="$BUILD_DIR/.packages_installed"
"./scripts/install.sh"
if [ ! -f "$BUILD_DIR/build.ninja" ] || [ ! -f "$BUILD_DIR/CMakeCache.txt" ] || [ $# -gt 0 ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
# Qt's meta-object step does not notice headers that appeared since the last build: when the
# set of headers changed, make it scan everything again.
files=$(find src tests bench -name '*.h' | LC_ALL=C sort | sha256sum | cut -d' ' -f1)
if [ ! -f "$BUILD_DIR/.source_list" ] || [ "$(cat "$BUILD_DIR/.source_list")" != "$files" ]; then
  find "$BUILD_DIR" -path '*_autogen/timestamp' -delete 2>/dev/null || true
fi
cmake --build "$BUILD_DIR" -j "${BUILD_JOBS:-$(nproc)}"
echo "$files" > "$BUILD_DIR/.source_list"

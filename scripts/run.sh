#!/usr/bin/env bash
# Builds the application and the local back-end and starts the application.
#
# Unless a back-end is named in QUILLOMAR_API_ORIGIN, the local back-end (quillomar-backend) is
# started first on 127.0.0.1 with its sample business, the application is pointed at it (and
# the sign-up screen's terms link at the back-end's own terms page, unless QUILLOMAR_TERMS_URL
# names another), and the back-end ends when the application ends. Its data file stays for the next run (by
# default under ~/.local/share/quillomar/quillomar-backend/). QUILLOMAR_BACKEND_PORT picks its
# port (default 8765; when that port is taken, any free one).
set -euo pipefail
cd "$(dirname "$0")/.."
"./scripts/build.sh"
build="${BUILD_DIR:-build}"

if [ -n "${QUILLOMAR_API_ORIGIN:-}" ]; then
  exec "$build/src/host/quillomar" "$@"
fi

log="$(mktemp)"
backend_pid=""
stop_backend() {
  if [ -n "$backend_pid" ]; then
    kill "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true
    backend_pid=""
  fi
  rm -f "$log"
}
trap stop_backend EXIT
trap 'stop_backend; exit 130' INT TERM

# Starts the back-end on a port and waits for its address line; fails when it ends first.
start_backend() {
  : >"$log"
  "$build/src/backend/quillomar-backend" --port "$1" --parent-pid $$ >"$log" 2>&1 &
  backend_pid=$!
  for _ in $(seq 1 300); do
    if grep -q '^QUILLOMAR_API_ORIGIN=' "$log"; then
      return 0
    fi
    if ! kill -0 "$backend_pid" 2>/dev/null; then
      wait "$backend_pid" 2>/dev/null || true
      backend_pid=""
      return 1
    fi
    sleep 0.1
  done
  return 1
}

if ! start_backend "${QUILLOMAR_BACKEND_PORT:-8765}" && ! start_backend 0; then
  echo "The local back-end did not start:" >&2
  cat "$log" >&2
  exit 1
fi
origin="$(sed -n 's/^QUILLOMAR_API_ORIGIN=//p' "$log" | head -n 1)"
sed '1d' "$log"
QUILLOMAR_API_ORIGIN="$origin" QUILLOMAR_TERMS_URL="${QUILLOMAR_TERMS_URL:-$origin/terms}" \
  "$build/src/host/quillomar" "$@"

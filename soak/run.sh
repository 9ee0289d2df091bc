#!/usr/bin/env bash
# Soak run: the native control API server (the real route table, launching the sample
# application) and SOAK_CLIENTS callers (64) mixing ping, start, stop and logs for SOAK_SECONDS
# (180). Checks every reply, the activity log's runs of lines, and the server's resident memory;
# prints a summary and exits non-zero on any failure. Not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${SOAK_BUILD_DIR:-build/soak}
seconds=${SOAK_SECONDS:-180}
clients=${SOAK_CLIENTS:-64}
port=${SOAK_PORT:-47990}

cmake --preset linux -B "$build" >/dev/null
cmake --build "$build" -j2 --target orvanta_native_server orvanta_soak_client orvanta_sample_app

"$build/bench/orvanta_native_server" "$port" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

status=0
"$build/soak/orvanta_soak_client" --port "$port" --server-pid "$server" \
    --sample-app "$PWD/$build/sample_app" --seconds "$seconds" --clients "$clients" || status=$?
if ! kill -0 "$server" 2>/dev/null; then
    echo "FAIL: the server is gone" >&2
    status=1
fi
exit $status

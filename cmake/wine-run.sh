#!/usr/bin/env bash
# Runs a cross-built program under Wine in the shared test prefix of the build tree
# (the current directory's build tree, or ORVANTA_WINE_PREFIX). The prefix is made once,
# under a lock, so that tests started in parallel share it.
set -euo pipefail
wine=/usr/lib/wine/wine64
prefix="${ORVANTA_WINE_PREFIX:-}"
if [[ -z "$prefix" ]]; then
    dir="$PWD"
    while [[ "$dir" != "/" && ! -f "$dir/CMakeCache.txt" ]]; do dir="$(dirname "$dir")"; done
    [[ -f "$dir/CMakeCache.txt" ]] || { echo "wine-run: no build tree above $PWD" >&2; exit 2; }
    prefix="$dir/wine-test-prefix"
fi
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$prefix")"
(
    flock 9
    if [[ ! -f "$prefix/.orvanta-ready" ]]; then
        "$wine" wineboot --init >/dev/null 2>&1 || true
        /usr/lib/wine/wineserver -w
        touch "$prefix/.orvanta-ready"
    fi
) 9>"$prefix.lock"
exec "$wine" "$@"

#!/usr/bin/env bash
# Builds the Windows service and the sample application, installs the service in a Wine prefix
# inside the build tree, starts it and serves 127.0.0.1:47890 until interrupted (Ctrl-C); then
# ends the service and that prefix's wineserver. Extra arguments go to the CMake configure step,
# e.g. scripts/run.sh -DALLOWED_DIGEST=<64 lowercase hex>.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset windows "$@"
cmake --build --preset windows

build=$PWD/build/windows
export WINEPREFIX=$build/demo-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
service=OrvantaHelperService

if [[ ! -d $WINEPREFIX/drive_c ]]; then
    echo "Creating the Wine prefix $WINEPREFIX (about 15 s)..."
    "$wine" wineboot --init >/dev/null 2>&1 || true
    "$wineserver" -w
fi

# Without a persistent wineserver the service dies with the last ordinary Wine process.
persistent_server_running() {
    for pid in $(pgrep -f wineserver || true); do
        { tr '\0' '\n' <"/proc/$pid/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- ' -p'; } 2>/dev/null && return 0
    done
    return 1
}
for _ in 1 2 3 4 5; do
    persistent_server_running && break
    "$wineserver" -p
    sleep 1
done

install_dir=$WINEPREFIX/drive_c/orvanta
mkdir -p "$install_dir"
cp "$build/OrvantaHelperService.exe" "$build/sample_app.exe" "$build/svcctl.exe" "$install_dir/"
svcctl() { "$wine" 'C:\orvanta\svcctl.exe' "$@" | tr -d '\r'; }

"$wine" sc delete "$service" >/dev/null 2>&1 || true
"$wine" sc create "$service" binPath= 'C:\orvanta\OrvantaHelperService.exe' type= own start= demand >/dev/null

stop_all() {
    trap - INT TERM EXIT
    echo
    echo "Stopping the service..."
    pid=$(svcctl pid "$service" 2>/dev/null || echo 0)
    if [[ $pid =~ ^[0-9]+$ && $pid -ne 0 && $(svcctl wait-exit "$pid" 0) == running ]]; then
        svcctl stop-and-wait "$service" 10000 >/dev/null || true
    fi
    "$wine" sc delete "$service" >/dev/null 2>&1 || true
    "$wineserver" -k || true
    exit 0
}
trap stop_all INT TERM EXIT

"$wine" net start "$service"
for _ in $(seq 1 100); do
    curl -s -o /dev/null http://127.0.0.1:47890/ping && break
    sleep 0.2
done

cat <<'HELP'

OrvantaHelperService is serving http://127.0.0.1:47890 under Wine. Try:

  curl http://127.0.0.1:47890/ping
  curl -X POST http://127.0.0.1:47890/start -H 'Content-Type: application/json' \
       -d '{"path": "C:\\orvanta\\sample_app.exe", "arg": "lines:3"}'
  curl http://127.0.0.1:47890/logs
  curl -X POST http://127.0.0.1:47890/stop

(The sample application's argument picks what it writes to standard error: argv, lines:N,
crlf, invalid-utf8, sleep, pid, exit.)  Press Ctrl-C to stop the service.
HELP

while true; do sleep 1; done

#!/usr/bin/env bash
# Reproduces every benchmark figure of the README in one command: builds the benchmark programs
# without sanitizers (Release), then measures each figure beside its peer, RUNS times, and prints
# the table of median ratios. Loopback addresses only. Usage: bench/run.sh
# Environment: RUNS (default 5), DURATION of each wrk run (default 4s), BUILD (default build/bench),
# WINE=0 to leave out the Windows service under Wine (which cross-builds it first).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/bench}
runs=${RUNS:-5}
duration=${DURATION:-4s}
ours_port=18481
nginx_port=18482
memory_port=18483

need=()
command -v wrk >/dev/null || need+=(wrk)
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || need+=(nginx-light)
command -v openssl >/dev/null || need+=(openssl)
if [ ${#need[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi
nginx=$(command -v nginx || echo /usr/sbin/nginx)

cmake --preset linux -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target orvanta_native_server orvanta_digest_bench \
    orvanta_probe_bench orvanta_idle_clients >/dev/null
bin=$build/bench

work=$(mktemp -d /tmp/orvanta-bench.XXXXXX)
started=()
nginx_pid=""
cleanup() {
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
ulimit -n 8192

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f\n", a/b}'; }
wait_for_ping() {
    for _ in $(seq 100); do
        curl -sf -o /dev/null "http://127.0.0.1:$1/ping" && return 0
        sleep 0.05
    done
    echo "nothing answers on port $1" >&2
    return 1
}
# "requests-per-second p99-in-ms" of one wrk run against /ping.
measure() {
    wrk -t2 -c"$2" -d"$duration" --latency "http://127.0.0.1:$1/ping" | awk '
        /^Requests\/sec:/ {rps=$2}
        $1=="99%" {v=$2; if (v ~ /us$/) p=v/1000; else if (v ~ /ms$/) p=v+0; else p=v*1000}
        END {print rps, p}'
}
results=$work/results
row() { printf '| %s | %s | %s | %s | %s | %s |\n' "$@" >>"$results"; echo "$*" >&2; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)" >&2

for port in $ours_port $nginx_port $memory_port; do
    if curl -s -o /dev/null "http://127.0.0.1:$port/"; then
        echo "port $port is taken; stop what listens there first" >&2
        exit 1
    fi
done

"$bin/orvanta_native_server" "$ours_port" & started+=($!)
body=$(curl -s --retry 20 --retry-connrefused --retry-delay 0 "http://127.0.0.1:$ours_port/ping")
mkdir -p "$work/nginx"
sed -e "s|@DIR@|$work/nginx|g" -e "s|@PORT@|$nginx_port|g" -e "s|@BODY@|$body|g" \
    "$root/bench/nginx.conf" >"$work/nginx/nginx.conf"
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log"
wait_for_ping "$nginx_port"
nginx_pid=$(cat "$work/nginx/nginx.pid")
[ "$(curl -s "http://127.0.0.1:$nginx_port/ping")" = "$body" ]

# 1. Throughput and p99 latency of ping over keep-alive, each run ours then nginx.
for connections in 16 256; do
    : >"$work/rps" ; : >"$work/p99"; : >"$work/raw"
    for _ in $(seq "$runs"); do
        read -r our_rps our_p99 < <(measure "$ours_port" "$connections")
        read -r peer_rps peer_p99 < <(measure "$nginx_port" "$connections")
        echo "$our_rps $our_p99 $peer_rps $peer_p99" >>"$work/raw"
        ratio "$our_rps" "$peer_rps" >>"$work/rps"
        ratio "$our_p99" "$peer_p99" >>"$work/p99"
    done
    ours=$(awk '{print $1}' "$work/raw" | median); peer=$(awk '{print $3}' "$work/raw" | median)
    r=$(median <"$work/rps")
    row "ping req/s, $connections connections" "$ours" "nginx $peer" "$r" ">= 1.0" \
        "$(awk -v r="$r" 'BEGIN {print (r >= 1.0) ? "met" : "missed"}')"
    ours=$(awk '{print $2}' "$work/raw" | median); peer=$(awk '{print $4}' "$work/raw" | median)
    r=$(median <"$work/p99")
    row "ping p99 ms, $connections connections" "$ours" "nginx $peer" "$r" "<= 1.0" \
        "$(awk -v r="$r" 'BEGIN {print (r <= 1.0) ? "met" : "missed"}')"
done

# 4. Throughput with 1,000 idle keep-alive connections beside it, against the same without.
idle_ratio() {
    local port=$1 out=$2
    : >"$out"
    for _ in $(seq "$runs"); do
        read -r plain _ < <(measure "$port" 16)
        rm -f "$work/idle.in"; mkfifo "$work/idle.in"
        "$bin/orvanta_idle_clients" "$port" 1000 <"$work/idle.in" >"$work/idle.out" &
        local holder=$!
        started+=("$holder")
        exec 3>"$work/idle.in"
        for _ in $(seq 200); do grep -q ready "$work/idle.out" && break; sleep 0.05; done
        grep -q ready "$work/idle.out"
        read -r loaded _ < <(measure "$port" 16)
        exec 3>&-
        wait "$holder"
        ratio "$loaded" "$plain" >>"$out"
    done
}
idle_ratio "$ours_port" "$work/idle_ours"
idle_ratio "$nginx_port" "$work/idle_peer"
r=$(median <"$work/idle_ours")
row "ping req/s with 1,000 idle connections / without" "$r" "nginx $(median <"$work/idle_peer")" \
    "$r" ">= 0.9" "$(awk -v r="$r" 'BEGIN {print (r >= 0.9) ? "met" : "missed"}')"

# 2. Hashing a 1 GiB file from a warm page cache: file_digest beside openssl dgst -sha256.
head -c 1G /dev/urandom >"$work/1g"
head -c 64M "$work/1g" >"$work/64m"
cat "$work/1g" >/dev/null
: >"$work/hash"
for _ in $(seq "$runs"); do
    ours=$("$bin/orvanta_digest_bench" "$work/1g" 1 | head -1)
    start=$(date +%s%N)
    peer_digest=$(openssl dgst -sha256 -r "$work/1g" | cut -d' ' -f1)
    peer=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN {printf "%.6f\n", ns/1e9}')
    echo "$ours $peer $(ratio "$peer" "$ours")" >>"$work/hash"
done
[ "$("$bin/orvanta_digest_bench" "$work/64m" 1 | tail -1)" = \
  "$(openssl dgst -sha256 -r "$work/64m" | cut -d' ' -f1)" ]
ours=$(awk '{printf "%.0f\n", 1024/$1}' "$work/hash" | median)
peer=$(awk '{printf "%.0f\n", 1024/$2}' "$work/hash" | median)
r=$(awk '{print $3}' "$work/hash" | median)
row "SHA-256 of 1 GiB, MiB/s" "$ours" "openssl $peer" "$r" ">= 0.9" \
    "$(awk -v r="$r" 'BEGIN {print (r >= 0.9) ? "met" : "missed"}')"

# 3. Peak resident memory of the server while a refused start hashes 64 MiB, then 1 GiB, each
# in a fresh process.
peak_kib() {
    "$bin/orvanta_native_server" "$memory_port" &
    local pid=$!
    started+=("$pid")
    wait_for_ping "$memory_port"
    curl -s -o /dev/null -H 'Content-Type: application/json' \
        --data "{\"path\": \"$1\", \"arg\": \"\"}" "http://127.0.0.1:$memory_port/start"
    awk '/^VmHWM:/ {print $2}' "/proc/$pid/status"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}
: >"$work/memory"
for _ in $(seq 3); do
    small=$(peak_kib "$work/64m"); large=$(peak_kib "$work/1g")
    echo "$small $large $((large - small))" >>"$work/memory"
done
small=$(awk '{print $1}' "$work/memory" | median); large=$(awk '{print $2}' "$work/memory" | median)
d=$(awk '{print $3}' "$work/memory" | median)
row "peak RSS hashing 1 GiB / 64 MiB, KiB" "$large / $small" "-" "difference $d KiB" \
    "<= 1024 KiB" "$(awk -v d="$d" 'BEGIN {print (d <= 1024 && d >= -1024) ? "met" : "missed"}')"

# 5. The probe's decision time: a refused port, and a request nobody answers.
"$bin/orvanta_probe_bench" 200 "$((runs * 4))" >"$work/probe"
refused=$(awk '$1=="refused" {print $2}' "$work/probe" | median)
row "probe, refused port, median ms" "$refused" "-" "-" "< 5" \
    "$(awk -v v="$refused" 'BEGIN {print (v < 5) ? "met" : "missed"}')"
unanswered=$(awk '$1=="unanswered" {print $2}' "$work/probe" | median)
spread=$(awk '$1=="unanswered" {d=$2-100; if (d<0) d=-d; if (d>m) m=d} END {printf "%.3f\n", m}' "$work/probe")
row "probe, unanswered, median ms (worst distance from 100)" "$unanswered ($spread)" "-" "-" \
    "100 +- 10" "$(awk -v v="$spread" 'BEGIN {print (v <= 10) ? "met" : "missed"}')"

# 6. For the record: the Windows service itself under Wine, cross-built, installed and started by
# scripts/run.sh in its demo prefix, then stopped by the same script's TERM handler. WINE=0 skips.
if [ "${WINE:-1}" = 1 ]; then
    if curl -s -o /dev/null "http://127.0.0.1:47890/"; then
        echo "port 47890 is taken; skipping the Wine figure" >&2
    else
        "$root/scripts/run.sh" >"$work/wine-run.log" 2>&1 &
        wine_run=$!
        started+=("$wine_run")
        for _ in $(seq 1200); do
            curl -sf -o /dev/null "http://127.0.0.1:47890/ping" && break
            kill -0 "$wine_run" 2>/dev/null || break
            sleep 0.5
        done
        if curl -sf -o /dev/null "http://127.0.0.1:47890/ping"; then
            : >"$work/wine"
            for _ in $(seq "$runs"); do measure 47890 16 >>"$work/wine"; done
            row "ping req/s under Wine, Windows service, 16 connections" \
                "$(awk '{print $1}' "$work/wine" | median)" "-" "-" "none" \
                "p99 $(awk '{print $2}' "$work/wine" | median) ms"
        else
            echo "the service did not come up under Wine; see below" >&2
            tail -20 "$work/wine-run.log" >&2
        fi
        kill -TERM "$wine_run" 2>/dev/null || true
        wait "$wine_run" 2>/dev/null || true
    fi
fi

echo
echo "| figure | ours | peer | median ratio | target | |"
echo "|---|---|---|---|---|---|"
cat "$results"

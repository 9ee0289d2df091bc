#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan) in build/fuzz and runs them.
#   fuzz/run.sh [target...]          fuzz each target for FUZZ_SECONDS (default 60)
#   fuzz/run.sh --smoke [target...]  replay every file in fuzz/corpus and fuzz/regressions, then
#                                    fuzz each target for a few seconds (SMOKE_SECONDS, default 5)
# Exits non-zero on any finding; its input is left in $FUZZ_WORK/artifacts/<target>/. Inputs
# that a run finds are kept in the scratch corpus $FUZZ_WORK/corpus/<target>/ (default
# build/fuzz/work), not in the repository. Targets: start_params owner_marker set_at
# proxy_server http_request.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/fuzz}
work=${FUZZ_WORK:-$build/work}
smoke=0
if [ "${1:-}" = "--smoke" ]; then
    smoke=1
    shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(start_params owner_marker set_at proxy_server http_request)

need=()
command -v clang >/dev/null && command -v clang++ >/dev/null || need+=(clang)
if ! command -v clang++ >/dev/null ||
    [ ! -e "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a" ]; then
    need+=(libclang-rt-14-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi

CC=clang CXX=clang++ cmake --preset linux -B "$build" -DORVANTA_FUZZ=ON >/dev/null
cmake --build "$build" -j2 --target orvanta_fuzzers >/dev/null

# The longest input worth mutating: a time stamp is short, a pipeline of requests is not.
max_len() {
    case $1 in
        set_at) echo 128 ;;
        proxy_server) echo 512 ;;
        http_request) echo 8192 ;;
        *) echo 4096 ;;
    esac
}

for target in "${targets[@]}"; do
    bin=$build/fuzz/fuzz_$target
    [ -x "$bin" ] || { echo "no such fuzz target: $target" >&2; exit 2; }
    corpus=$work/corpus/$target
    artifacts=$work/artifacts/$target
    mkdir -p "$corpus" "$artifacts"
    options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts/" -print_final_stats=1)
    dict=$root/fuzz/dict/$target.dict
    [ -e "$dict" ] && options+=(-dict="$dict")
    seeds=()
    for dir in "$root/fuzz/corpus/$target" "$root/fuzz/regressions/$target"; do
        [ -d "$dir" ] && seeds+=("$dir")
    done

    if [ $smoke -eq 1 ]; then
        # Every kept input exactly as stored, whatever its length.
        files=()
        [ ${#seeds[@]} -gt 0 ] && mapfile -t files < <(find "${seeds[@]}" -type f | sort)
        if [ ${#files[@]} -gt 0 ]; then
            echo "== $target: replaying ${#files[@]} inputs"
            "$bin" "${options[@]}" "${files[@]}" >"$work/$target.replay.log" 2>&1 ||
                { tail -n 60 "$work/$target.replay.log" >&2; exit 1; }
        fi
        seconds=${SMOKE_SECONDS:-5}
    else
        seconds=${FUZZ_SECONDS:-60}
    fi
    echo "== $target: fuzzing for ${seconds}s"
    "$bin" "${options[@]}" -max_len="$(max_len "$target")" -max_total_time="$seconds" \
        "$corpus" "${seeds[@]}" >"$work/$target.log" 2>&1 ||
        { tail -n 60 "$work/$target.log" >&2; exit 1; }
    grep -E '^stat::number_of_executed_units|^Done' "$work/$target.log" | tail -n 2
done

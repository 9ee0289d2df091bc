#!/usr/bin/env bash
# Builds everything and runs every test through ctest: the native tests (under AddressSanitizer
# and UndefinedBehaviorSanitizer), the concurrency tests again under ThreadSanitizer, the Windows
# test programs under Wine, the end-to-end tests of the service installed in Wine's service
# control manager, and a short run of every fuzzer over its kept inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh

cmake --preset windows
cmake --build --preset windows

cmake --preset linux -B build/linux-sanitize -DORVANTA_SANITIZE=ON \
    -DORVANTA_WINDOWS_BUILD_DIR="$root/build/windows"
cmake --build build/linux-sanitize

cmake --preset linux -B build/linux-tsan -DORVANTA_SANITIZE=thread
cmake --build build/linux-tsan

status=0
ctest --test-dir build/linux-sanitize -j2 --output-on-failure || status=1
ctest --test-dir build/linux-tsan -L concurrency -j2 --output-on-failure || status=1
ctest --test-dir build/windows -j2 --output-on-failure || status=1
fuzz/run.sh --smoke || status=1
exit $status

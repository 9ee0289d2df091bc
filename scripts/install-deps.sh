#!/usr/bin/env bash
# Installs, from Debian's package registry, whatever the build, the tests and the demo need and
# this machine lacks. Run as root (or with sudo available).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    libboost1.81-dev libssl-dev googletest libbenchmark-dev
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64
    clang libclang-rt-14-dev
    curl procps
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

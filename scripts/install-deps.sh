#!/usr/bin/env bash
# Installs every package the build and the tests need, from Debian's archive.
# Safe to run again: when everything is present it returns without touching apt.
set -euo pipefail

packages=(
    # Toolchain.
    build-essential cmake ninja-build ccache python3 pkg-config
    # Test and benchmark frameworks.
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # Libraries the runtime calls.
    libsqlite3-dev sqlite3 zlib1g-dev libjpeg62-turbo-dev libpcre2-dev
    libicu-dev
    lzma-dev libmad0-dev libspeex-dev libspeexdsp-dev
    # References the tests and benchmarks compare against.
    libgc-dev nodejs clang libclang-rt-14-dev
    python3-mpmath # exact sines and square roots for the geometry tables
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

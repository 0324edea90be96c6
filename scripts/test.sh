#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the optimised
# build first, then the sanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"
for kind in release asan; do
    echo "== $kind build"
    bash "$root/scripts/build.sh" "$kind"
    echo "== $kind tests"
    ctest --test-dir "$root/build/$kind" --output-on-failure -j "$jobs" --no-tests=error
done

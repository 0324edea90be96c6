#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the optimised
# build first, then the address and undefined-behaviour sanitizer build, then the
# threading tests of the foundation under ThreadSanitizer.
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

echo "== tsan build (threads, locks, events and connections)"
bash "$root/scripts/build.sh" tsan foundation_tests
echo "== tsan tests"
ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" --no-tests=error \
    -R 'PlatformCriticalSection|TSafeThread|PlatformEvent|PlatformCondition|PlatformAtomics|HeapFixture|SocketConnection|NetworkASync|ASyncManager'

# A bounded run of every libFuzzer target (clang's libFuzzer), GLIMT_FUZZ_SECONDS each;
# GLIMT_FUZZ_SECONDS=0 skips it.
fuzz_seconds=${GLIMT_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" != 0 ]; then
    echo "== fuzz (${fuzz_seconds}s per target)"
    bash "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi

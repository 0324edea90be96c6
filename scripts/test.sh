#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the optimised build (the
# libraries, programs and benchmarks), then the address and undefined-behaviour sanitizer
# build, where every test runs, then the threading tests of the foundation and the VM's thread
# layer under ThreadSanitizer, then a bounded run of each fuzz target (clang).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"
echo "== release build"
GLIMT_RELEASE_TESTS=OFF bash "$root/scripts/build.sh" release
echo "== asan build"
bash "$root/scripts/build.sh" asan
echo "== asan tests"
ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" --no-tests=error

echo "== tsan build (threads, locks, events, connections, isolates and safepoints)"
bash "$root/scripts/build.sh" tsan foundation_tests vmthreads_tests
echo "== tsan tests"
ctest --test-dir "$root/build/tsan" --output-on-failure -j "$jobs" --no-tests=error \
    -R 'PlatformCriticalSection|TSafeThread|PlatformEvent|PlatformCondition|PlatformAtomics|HeapFixture|SocketConnection|NetworkASync|ASyncManager|^Isolate\.|^Safepoint\.|^Workers\.|^ChannelQueue\.|^PlatformThread\.|^SharedMemory\.'

# A bounded run of every libFuzzer target (clang's libFuzzer), GLIMT_FUZZ_SECONDS each;
# GLIMT_FUZZ_SECONDS=0 skips it.
fuzz_seconds=${GLIMT_FUZZ_SECONDS:-20}
if [ "$fuzz_seconds" != 0 ]; then
    echo "== fuzz (${fuzz_seconds}s per target)"
    bash "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi

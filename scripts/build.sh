#!/usr/bin/env bash
# Configures and builds one configuration of the project.
#   scripts/build.sh release   optimised, with tests and benchmarks (build/release)
#   scripts/build.sh asan      AddressSanitizer + UndefinedBehaviorSanitizer, tests only (build/asan)
#   scripts/build.sh tsan      ThreadSanitizer, tests only (build/tsan)
# Extra arguments are passed to the build tool (for example a target name).
# GLIMT_RELEASE_TESTS=OFF leaves the tests out of a new release configuration: the full run
# (scripts/test.sh) runs them once, under the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true

case "$kind" in
    release) flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -g1 -DNDEBUG"
                    -DGLIMT_BUILD_TESTS=${GLIMT_RELEASE_TESTS:-ON}) ;;
    asan) flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g" -DGLIMT_SANITIZE=ON -DGLIMT_BUILD_BENCHMARKS=OFF) ;;
    tsan) flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g" -DGLIMT_SANITIZE_THREAD=ON -DGLIMT_BUILD_BENCHMARKS=OFF) ;;
    *) echo "unknown configuration: $kind (release, asan or tsan)" >&2; exit 2 ;;
esac

dir="$root/build/$kind"
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
fi
cmake --build "$dir" -- "$@"

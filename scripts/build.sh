#!/usr/bin/env bash
# Configures and builds one configuration of the project.
#   scripts/build.sh release   GCC, optimised, with tests and benchmarks (build/release)
#   scripts/build.sh asan      clang, AddressSanitizer + UndefinedBehaviorSanitizer, the tests and
#                              the libFuzzer targets in one build (build/asan): the libraries carry
#                              libFuzzer's coverage hooks, so one compilation serves both
#   scripts/build.sh tsan      clang, ThreadSanitizer, tests only (build/tsan)
# Extra arguments are passed to the build tool (for example a target name).
# The sanitizer configurations compile each library and test binary in unity batches (several
# sources per compiler run, see cmake/Glimt.cmake), which roughly halves a cold build;
# The test binaries' own files compile at -O0 there (the code they test keeps -O1).
# GLIMT_UNITY_BUILD=OFF configures a new sanitizer build file by file, quicker to rebuild after
# editing one file. The clang configurations link with lld when it is installed.
# GLIMT_UNITY_BUILD=ON configures a new release build in unity batches too, and
# GLIMT_TEST_OPTIMIZATION sets the optimisation of a new configuration's test files (the
# sanitizer builds: -O0). GLIMT_BUILD_FOLDER names the folder under build/ (default: the
# configuration's name), so a build with other settings does not take over the usual one.
# GLIMT_RELEASE_TESTS=OFF leaves the tests out of a new release configuration: the full run
# (scripts/test.sh) runs them once, under the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
shift || true

# The sanitizer builds keep line tables only: reports still name files and lines, and the
# objects compile and link markedly faster than with full debug information.
compiler=gcc
case "$kind" in
    release) flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -g1 -DNDEBUG"
                    -DGLIMT_BUILD_TESTS=${GLIMT_RELEASE_TESTS:-ON}
                    -DGLIMT_UNITY_BUILD=${GLIMT_UNITY_BUILD:-OFF} "-DGLIMT_TEST_OPTIMIZATION=${GLIMT_TEST_OPTIMIZATION:-}") ;;
    asan) compiler=clang
          flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1 -fsanitize=fuzzer-no-link" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1 -fsanitize=fuzzer-no-link"
                 -DGLIMT_SANITIZE=ON -DGLIMT_BUILD_BENCHMARKS=OFF -DGLIMT_BUILD_FUZZERS=ON -DGLIMT_TEST_OPTIMIZATION=${GLIMT_TEST_OPTIMIZATION:--O0} -DGLIMT_UNITY_BUILD=${GLIMT_UNITY_BUILD:-ON}) ;;
    tsan) compiler=clang
          flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" -DGLIMT_SANITIZE_THREAD=ON -DGLIMT_BUILD_BENCHMARKS=OFF -DGLIMT_TEST_OPTIMIZATION=-O0
                 -DGLIMT_UNITY_BUILD=${GLIMT_UNITY_BUILD:-ON}) ;;
    *) echo "unknown configuration: $kind (release, asan or tsan)" >&2; exit 2 ;;
esac

dir="$root/build/${GLIMT_BUILD_FOLDER:-$kind}"
# A folder configured with the other compiler is made again: CMake cannot change it in place.
if [ -f "$dir/CMakeCache.txt" ]; then
    configured=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
    if [ "$compiler" = clang ] && [[ "$configured" != *clang* ]]; then rm -rf "$dir"; fi
    if [ "$compiler" = gcc ] && [[ "$configured" == *clang* ]]; then rm -rf "$dir"; fi
fi
if [ ! -f "$dir/build.ninja" ]; then
    if [ "$compiler" = clang ]; then
        CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
    else
        CC=gcc CXX=g++ cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
    fi
fi
cmake --build "$dir" -- "$@"

#!/usr/bin/env bash
# Builds the libFuzzer target of the block parser and the verifier with clang (build/fuzz,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs it for a bounded time.
#   scripts/fuzz.sh [seconds]   default 60
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir="$root/build/fuzz"

if ! command -v clang++ >/dev/null; then
    echo "clang++ is missing: run scripts/install-deps.sh" >&2
    exit 1
fi
if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g -fsanitize=fuzzer-no-link" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g -fsanitize=fuzzer-no-link" \
        -DGLIMT_SANITIZE=ON -DGLIMT_BUILD_TESTS=OFF -DGLIMT_BUILD_BENCHMARKS=OFF -DGLIMT_BUILD_FUZZERS=ON >/dev/null
fi
cmake --build "$dir" --target vmexec_verifier_fuzzer -- -j4

corpus="$dir/corpus/verifier"
mkdir -p "$corpus"
# Seeds: the test blocks, whole, and the verifier's test bodies.
for listing in "$root"/vm/exec/tests/data/*.abcs; do
    PYTHONPATH="$root/tools" python3 -m glimtabc asm "$listing" -o "$corpus/$(basename "$listing" .abcs).abc"
done
cp "$root"/vm/exec/fuzz/regressions/*.bin "$corpus/"
GLIMT_FUZZ_WRITE_SEEDS="$corpus" "$dir/vm/exec/vmexec_verifier_fuzzer" -runs=0 >/dev/null 2>&1
# Every finding (crash, sanitizer report, leak, timeout) fails the run.
ASAN_OPTIONS=allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$dir/vm/exec/vmexec_verifier_fuzzer" -artifact_prefix="$dir/" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus"

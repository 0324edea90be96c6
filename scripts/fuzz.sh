#!/usr/bin/env bash
# Builds every libFuzzer target (the clang sanitizer build, build/asan: AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for a bounded time, as many at once as
# there are processors.
#   scripts/fuzz.sh [seconds per target] [name filter]   default: a shared budget, every target
# Without seconds per target, the targets share GLIMT_FUZZ_TOTAL_SECONDS (default 150) of
# wall time: each runs total x parallel jobs / targets seconds, at least
# GLIMT_FUZZ_MIN_SECONDS (default 4), so that adding targets does not lengthen the run.
# The mutations follow GLIMT_FUZZ_SEED (default 1), so that a run repeats the one before it
# and a slower machine tries a prefix of what a faster one tried; GLIMT_FUZZ_SEED=0 takes a
# new seed each run, for hunting beyond the tried inputs. GLIMT_FUZZ_JOBS (default: the
# processors this process may use) bounds both the build's jobs and the targets run at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-}
filter=${2:-}
dir="$root/build/asan"
jobs=${GLIMT_FUZZ_JOBS:-$(nproc)}

# The fuzz targets live in the sanitizer build (clang), beside the tests.
bash "$root/scripts/build.sh" asan -j"$jobs" glimt_fuzzers

# The verifier's seeds: the test blocks, whole, and the verifier's test bodies.
verifier_corpus="$dir/corpus/vmexec_verifier_fuzzer"
mkdir -p "$verifier_corpus"
for listing in "$root"/vm/exec/tests/data/*.abcs; do
    PYTHONPATH="$root/tools" python3 -m glimtabc asm "$listing" -o "$verifier_corpus/$(basename "$listing" .abcs).abc"
done
cp "$root"/vm/exec/fuzz/regressions/*.bin "$verifier_corpus/"
GLIMT_FUZZ_WRITE_SEEDS="$verifier_corpus" "$dir/vm/exec/vmexec_verifier_fuzzer" -runs=0 >/dev/null 2>&1

# Each target runs on a corpus of its own, seeded from its folder; every finding (crash,
# sanitizer report, leak, timeout) fails the run, and its log is printed.
run_one() {
    local name=$1 binary=$2 max_len=$3 seeds=${4:-}
    local corpus="$dir/corpus/$name" log="$dir/logs/$name.log"
    mkdir -p "$corpus" "$dir/logs"
    if [ -n "$seeds" ] && [ -d "$seeds" ]; then
        cp -r "$seeds"/. "$corpus/"
    fi
    if ASAN_OPTIONS=allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$binary" -artifact_prefix="$dir/$name-" -max_total_time="$seconds" -max_len="$max_len" \
        -seed="$seed" -rss_limit_mb=2048 -timeout=25 -print_final_stats=1 "$corpus" >"$log" 2>&1; then
        echo "fuzz $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, no finding"
    else
        echo "fuzz $name: FAILED"
        tail -n 60 "$log"
        return 1
    fi
}
export -f run_one
export dir

# One line of fuzzers.txt per target: name, binary, input limit and, when it has one, its seed
# folder. Each line goes whole to one job, which splits it.
run_line() {
    # shellcheck disable=SC2086
    run_one $1
}
export -f run_line

targets=$(grep -v '^[[:space:]]*$' "$dir/fuzzers.txt" | { [ -n "$filter" ] && grep -- "$filter" || cat; })
count=$(printf '%s\n' "$targets" | grep -c . || true)
if [ "$count" = 0 ]; then
    echo "fuzz: no target matches '$filter'" >&2
    exit 1
fi
if [ -z "$seconds" ]; then
    total=${GLIMT_FUZZ_TOTAL_SECONDS:-150}
    minimum=${GLIMT_FUZZ_MIN_SECONDS:-4}
    parallel=$(( jobs < count ? jobs : count ))
    seconds=$(( total * parallel / count ))
    [ "$seconds" -ge "$minimum" ] || seconds=$minimum
    echo "fuzz: $count targets, $seconds s each, $parallel at once (budget ${total} s)"
fi
seed=${GLIMT_FUZZ_SEED:-1}
export seconds seed

status=0
printf '%s\n' "$targets" | xargs -P "$jobs" -d '\n' -n 1 bash -c 'run_line "$1"' _ || status=1
exit $status

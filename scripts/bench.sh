#!/usr/bin/env bash
# Builds the optimised configuration and runs every benchmark, or only those
# whose binary name matches the first argument (for example: scripts/bench.sh gc).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" release
filter=${1:-}
shift || true
for bin in $(find "$root/build/release/bench" -type f -executable -name 'bench_*' | sort); do
    case "$(basename "$bin")" in *"$filter"*) ;; *) continue ;; esac
    echo "== $(basename "$bin")"
    "$bin" "$@"
done

#!/usr/bin/env bash
# Installs what is missing, builds the system and runs its main program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" release glimt >/dev/null
exec "$root/build/release/host_ios/glimt" "$@"

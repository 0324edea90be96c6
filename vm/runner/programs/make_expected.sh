#!/usr/bin/env bash
# Writes each program's expected output by running its JavaScript twin with Node.js.
set -euo pipefail
cd "$(dirname "$0")"
for js in *.js; do
    node "$js" > "${js%.js}.expected"
done

#!/bin/sh
# Makes the engine the system builds: the pristine amalgamation with the patch
# series applied in order.   apply-patches.sh PRISTINE_DIR PATCH_DIR OUTPUT_FILE
set -eu
pristine=$1 patches=$2 output=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$pristine/sqlite3.c" "$work/sqlite3.c"
for patch in $(ls "$patches"/*.patch | sort); do
    patch --quiet --forward --no-backup-if-mismatch -p1 -d "$work" -i "$patch" || {
        echo "apply-patches.sh: $patch does not apply" >&2; exit 1; }
done
mv "$work/sqlite3.c" "$output"

#!/usr/bin/env bash
# Installs every package the build and the tests need, from Debian's archive.
# The packages are listed in scripts/deps/*.txt, one file per subsystem (a '#' starts a
# comment). Safe to run again: when everything is present it returns without touching apt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=()
for list in "$root"/scripts/deps/*.txt; do
    while read -r line; do
        line=${line%%#*}
        for p in $line; do packages+=("$p"); done
    done < "$list"
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

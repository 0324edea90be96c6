#!/usr/bin/env bash
# The encrypted local store over a desktop keyring of its own: a session bus and a keyring
# daemon unlocked for it, in a fresh home. One test process stores an item through the script
# class (and the store itself is tried directly), secret-tool reads the item back by its
# attributes, and a second process (the restart) finds it and removes it. Exits 77 (skipped)
# when the keyring tools are not installed.
set -euo pipefail
tests=$1
for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
# libsecret's own leaks are suppressed; full stacks let the suppression see the library.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/keyring_leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME=$home XDG_RUNTIME_DIR=$home/run
dbus-run-session -- bash -c '
    set -euo pipefail
    eval "$(printf "glimt" | gnome-keyring-daemon --unlock --daemonize --components=secrets 2>/dev/null)"
    GLIMT_KEYRING_PHASE=store "$1" --gtest_filter="EncryptedStore.KeyringItemsSurviveARestart:SecretServiceItemStore.*"
    stored=$(secret-tool lookup label Korva.TMV application com.example.lab name restart)
    [ "$stored" = "lab 7" ] || { echo "secret-tool read \"$stored\""; exit 1; }
    GLIMT_KEYRING_PHASE=read "$1" --gtest_filter=EncryptedStore.KeyringItemsSurviveARestart
    if secret-tool lookup label Korva.TMV application com.example.lab name restart; then
        echo "the item outlived reset"; exit 1
    fi
' keyring "$tests"

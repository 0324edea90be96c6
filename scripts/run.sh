#!/usr/bin/env bash
# Installs what is missing, builds the system and starts the laboratory: its application bundle
# (build/release/generated/Laboratory.app: Info.plist, the data files and the main movie) played by
# the launcher glimt-app. With a display it opens the laboratory's window and runs until the window
# closes; without one it runs FRAMES frames headless and writes them as PNG files into FOLDER.
#   scripts/run.sh [FOLDER] [FRAMES] [--input FILE] [--headless] [--root DIR] [--trace]
#     FOLDER   where headless frames go (default build/release/lab-frames)
#     FRAMES   how many frames a headless run plays (default 180: the opening, then the bench)
#     --input FILE   plays input events from FILE into the window (see host_ios/app/launcher/InputReplay.h)
#     --headless     draws in memory even when a display is present
#     --root DIR     keeps the laboratory's storage (settings, bench, report) under DIR instead of
#                    the user's folders: a new DIR is a first launch, the same DIR again a later one
#     --trace        prints the laboratory's trace lines (each save of the bench among them)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=
frames=
input=
headless=
storage=
trace=
while [ $# -gt 0 ]; do
    case "$1" in
        -h|--help)
            sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
            exit 0 ;;
        --input)
            if [ $# -lt 2 ]; then echo "run.sh: --input needs a file" >&2; exit 2; fi
            if [ ! -f "$2" ]; then echo "run.sh: no input file $2" >&2; exit 2; fi
            input=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
            shift 2 ;;
        --headless)
            headless=1
            shift ;;
        --root)
            if [ $# -lt 2 ]; then echo "run.sh: --root needs a folder" >&2; exit 2; fi
            if ! mkdir -p "$2" 2>/dev/null; then echo "run.sh: the storage folder $2 cannot be made" >&2; exit 2; fi
            storage=$(cd "$2" && pwd)
            shift 2 ;;
        --trace)
            trace=1
            shift ;;
        -*)
            echo "run.sh: unknown option $1 (see --help)" >&2
            exit 2 ;;
        *)
            if [ -z "$folder" ]; then folder=$1
            elif [ -z "$frames" ]; then frames=$1
            else echo "run.sh: one folder and one frame count, not $1" >&2; exit 2
            fi
            shift ;;
    esac
done
if [ -n "$frames" ] && ! [[ "$frames" =~ ^[0-9]+$ && "$frames" -ge 1 && "$frames" -le 100000 ]]; then
    echo "run.sh: FRAMES takes a whole number from 1 to 100000, not $frames" >&2
    exit 2
fi
bash "$root/scripts/install-deps.sh"
# The build shows its progress one step a line: a first build on a fresh machine compiles
# the whole runtime and takes several minutes.
echo "Building the laboratory and the launcher (build/release; a first build takes a while)"
bash "$root/scripts/build.sh" release glimt-app glimt_lab_app
app=(
    "$root/build/release/host_ios/app/glimt-app" "$root/build/release/generated/Laboratory.app"
    ${input:+--input "$input"} ${storage:+--root "$storage"} ${trace:+--trace}
)
if [ -z "$headless" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Starting the laboratory in a window (close it to end)"
    exec "${app[@]}" --window ${frames:+--frames "$frames"}
fi
folder=${folder:-$root/build/release/lab-frames}
mkdir -p "$folder"
rm -f "$folder"/frame-*.png
echo "No display: playing ${frames:-180} frames of the laboratory without a window"
if [ -n "$trace" ]; then
    "${app[@]}" --headless --frames "${frames:-180}" --frames-to "$folder"
else
    "${app[@]}" --headless --frames "${frames:-180}" --frames-to "$folder" >/dev/null
fi
echo "The laboratory's frames are in $folder"

#!/usr/bin/env bash
# Installs what is missing, builds the system and plays the demo movie without a screen: its
# frames are drawn by the software renderer and written as PNG files.
#   scripts/run.sh [FOLDER] [FRAMES]   (default folder: build/release/demo-frames)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" release glimt_render_movie glimt_movie_display_demo glimt-app >/dev/null
folder=${1:-$root/build/release/demo-frames}
mkdir -p "$folder"
rm -f "$folder"/frame-*.png
"$root/build/release/movie/display/glimt_render_movie" "$root/build/release/generated/movies/display_demo.zkt" "$folder" ${2:+"$2"}
echo "The demo movie's frames are in $folder"

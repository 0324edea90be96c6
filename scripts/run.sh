#!/usr/bin/env bash
# Installs what is missing, builds the system and plays the demo movie without a screen: its
# frames are drawn by the software renderer and written as PNG files. The movie's timeline is
# played by glimt_render_movie into FOLDER; the scripted demo application (the same movie with
# its program, a wheel that a script draws and moves on every frame) is played by the launcher
# into FOLDER/app.
#   scripts/run.sh [FOLDER] [FRAMES]   (default folder: build/release/demo-frames; FRAMES default:
#                                      the movie's frame count, and 60 for the application)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
    -h|--help)
        sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
        exit 0 ;;
esac
if [ -n "${2:-}" ] && ! [[ "$2" =~ ^[0-9]+$ && "$2" -ge 1 && "$2" -le 100000 ]]; then
    echo "run.sh: FRAMES takes a whole number from 1 to 100000, not $2" >&2
    exit 2
fi
bash "$root/scripts/install-deps.sh"
# The build shows its progress one step a line: a first build on a fresh machine compiles
# the whole runtime and takes several minutes.
echo "Building the movie player, the renderer and the launcher (build/release; a first build takes a while)"
bash "$root/scripts/build.sh" release glimt_render_movie glimt_movie_display_demo glimt-app
folder=${1:-$root/build/release/demo-frames}
mkdir -p "$folder/app"
rm -f "$folder"/frame-*.png "$folder"/app/*.png
"$root/build/release/movie/display/glimt_render_movie" "$root/build/release/generated/movies/display_demo.zkt" "$folder" ${2:+"$2"}
echo "Playing the demo application with its program through the launcher"
"$root/build/release/host_ios/app/glimt-app" "$root/build/release/generated/DemoScripted.app" --headless \
    --block "$root/build/release/generated/abc/demo_animation.abc" --frames "${2:-60}" --frames-to "$folder/app" >/dev/null
echo "The demo movie's frames are in $folder, with its program running in $folder/app"

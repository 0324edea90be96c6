#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the sanitizer build (clang,
# AddressSanitizer and UndefinedBehaviorSanitizer), where every test runs and from which a
# bounded run of each fuzz target is made, then the threading tests of the foundation and the
# VM's thread layer and the sampler's timer under ThreadSanitizer, then the main program from the
# sanitizer build (the optimised build is scripts/run.sh's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"

# CI with an empty compiler cache (a new machine) compiles without it: every compilation would
# miss, and starting the launcher, preprocessing each file a second time for its key and storing
# the object cost about a twentieth of the compile time, for a cache that this run never reads.
if [ "${CI:-}" = true ] && command -v ccache >/dev/null \
    && [ "$(ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { print $2 }')" = 0 ]; then
    export CCACHE_DISABLE=1
fi

# The sanitizer processes' memory: a freed block waits in the quarantine (where a use after
# free is caught) until 64 MiB of later frees push it out, not the default 256 MiB, which each
# test process would fault in page by page; and freed memory is kept rather than handed back
# to the system and faulted in again. Every check stays on, leak detection included.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=64:allocator_release_to_os_interval_ms=-1

# The sanitizer build takes about 6 GB of disk and its link steps fail when it runs out: say
# what there is, so that such a failure is told from a fault of the code.
df -Pk "$root" | awk 'NR == 2 { printf "== disk: %.1f GB free\n", $4 / 1048576 }'
echo "== sanitizer build (tests and fuzz targets)"
bash "$root/scripts/build.sh" asan
echo "== sanitizer tests"
if ! ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" --no-tests=error; then
    # A test process can pass every test and still fail when the leak checker's tracer, which
    # stops the process's threads at its end to scan them, dies of a signal on a loaded machine.
    # Tests that failed only so run once more; any other failure stands.
    python3 "$root/tools/checks/tracer_crashes_only.py" "$root/build/asan/Testing/Temporary"
    echo "== the tests whose leak checker's tracer crashed, once more"
    ctest --test-dir "$root/build/asan" --output-on-failure --rerun-failed --no-tests=error
fi

echo "== tsan build (threads, locks, events, connections, isolates, safepoints, the sampler's timer, the player's message queue, filters and shader fills in bands, the file worker, the asynchronous file stream and the file load reader, the telemetry connection, the media tags' live capacity, the network event queue, an RTMPT tunnel closed while it polls, a publish queue filled while the connection pulls it, JPEG XR tile rows and ZRP sections decoded on threads, SQL statements stepped on a connection's worker while the player's thread resets them, a generated sound read by the mixer while its events are written, the mixer filling buffers while channels start, stop, stream and are measured, a stream's pictures decoded on its video thread while the main thread shows and flushes them, a stream's sound decoded on its audio thread while a slow reader empties the pool, a stream's data feeder handing on media while another thread queues it, the feeder's thread feeding a stream's real decoders while the main thread shows and hears them, the engine's feeder playing a file through the pipeline while the main thread presents, hears and seeks, the play buffer calling its engine with its own lock let go, a microphone's capture thread and the synthetic camera's frames through the buffers, the page heap's blocks taken, given back and grown by several threads and its page figures read meanwhile, script cores loading, running and ending the same blocks each on a thread of its own, the peer adapters' engines and the test server each on a thread of their own)"
bash "$root/scripts/build.sh" tsan foundation_tests vmthreads_tests vmexec_timer_tests player_queue_tests render_software_tests storage_files_tests telemetry_tests net_connections_tests codec_jxr_tests codec_texture_tests storage_sql_tests media_sound_tests media_streams_tests media_capture_tests gc_tests net_peer_adapter_tests vmlibrary_tests
echo "== tsan tests"
(cd "$root/foundation/tests" && "$root/build/tsan/foundation/foundation_tests" \
    --gtest_filter='*PlatformCriticalSection*:*TSafeThread*:*PlatformEvent*:*PlatformCondition*:*PlatformAtomics*:*HeapFixture*:*SocketConnection*:ASyncRegistry.*:CriticalSectionLocker.*')
(cd "$root/vm/threads/tests" && "$root/build/tsan/vm/threads/vmthreads_tests")
(cd "$root/vm/exec/tests/timer" && "$root/build/tsan/vm/exec/vmexec_timer_tests")
(cd "$root/player/tests/queue" && "$root/build/tsan/player/player_queue_tests")
(cd "$root/render/software/tests" && "$root/build/tsan/render/software/render_software_tests" --gtest_filter='*BandsOverWorkers*:*FiltersOverBitmapDataRunInBands*:*ShaderFills*InBands*:FilterCache.DisplacementsReadWithinTheirInputAndShowTheirMargin:FilterCache.*InBands*')
(cd "$root/storage/files/tests" && "$root/build/tsan/storage/files/storage_files_tests" --gtest_filter='Async*:FileLoads*')
(cd "$root/storage/sql/tests" && "$root/build/tsan/storage/storage_sql_tests" --gtest_filter='SQLEngineThreads*')
(cd "$root/debug/telemetry/tests" && "$root/build/tsan/debug/telemetry/telemetry_tests" --gtest_filter='SocketTransport*')
(cd "$root/net/connections/tests" && "$root/build/tsan/net/connections/net_connections_tests" --gtest_filter='MediaTag.LiveCapacity*:NetEventQueue*:PythonPeer.TheTunnel*:NetConnectionIO.PublishQueue*')
(cd "$root/codecs/image/jxr/tests" && "$root/build/tsan/codecs/image/jxr/codec_jxr_tests" --gtest_filter='JxrPeer.TileRowDecodesOnThreads*:JxrEncoder.TileRowsOnThreads*')
(cd "$root/codecs/image/texture/tests" && "$root/build/tsan/codecs/image/texture/codec_texture_tests" --gtest_filter='ZRPWorkers.*')
(cd "$root/media/sound/tests" && "$root/build/tsan/media/sound/media_sound_tests" --gtest_filter='SampleDataSourceThreads.*:SoundMixThreads.*')
(cd "$root/media/streams/tests" && "$root/build/tsan/media/streams/media_streams_tests" --gtest_filter='FramePresentation.*:DecodedFrameList.*:StreamAudioThreadTest.*:Feeder.TheThreadFeedsWhatArrivesUntilStopped:FedPipeline.TheFeederThreadFeedsTheDecodersAndASeekRestartsThem:FedPipeline.TheEndOfTheDataDrainsTheDecoders:PlayBuffer.TheEngineIsCalledWithTheBufferUnlocked:NetStreamEngineTest.TheFeederThreadSharesTheQueuesAndTheClockWithThePlay:PipelinePlay.*:StreamVideoOutputWithoutHeap.*:NetStreamEngineTest.AServersSoundBeyondTheCeilingIsDroppedAsItArrives')
(cd "$root/media/capture/tests" && "$root/build/tsan/media/capture/media_capture_tests" \
    --gtest_filter='CoreMicrophone.SyntheticMicrophoneSamplesThroughTheThread:CoreMicrophone.VanishedInputEndsCapture:CoreMicrophone.MissingRecordingDeviceFailsCleanly:CoreMicrophone.ClearingTheDevicesStopsACapturingMicrophoneItsInstanceStillHolds:CoreMicrophone.ConsumersComeAndGoWhileTheThreadSends:DeviceCamera.ModesFramesAndALostDevice:CoreCamera.SyntheticCameraFramesPassTheBuffersWhole:CoreCamera.ClearingTheDevicesStopsACapturingCameraItsUserStillHolds')
(cd "$root/gc/tests" && "$root/build/tsan/gc/gc_tests" --gtest_filter='HeapTest.Threads*:HeapTest.OptionalBlocksAreNotRefusedWhileAnotherThreadGrowsTheHeap:HeapTest.PageFiguresReadOnAnotherThreadAreConsistent')
(cd "$root/net/peer/adapter/tests" && "$root/build/tsan/net/peer/adapter/net_peer_adapter_tests" --gtest_filter='RtmfpServerConnection.*:RtmfpConnectionAdapter.*')
(cd "$root/vm/library/tests" && "$root/build/tsan/vm/library/vmlibrary_tests" --gtest_filter='CoresSideBySide.*')

# The interpreter's tests once more in the optimised build (GCC), the compiler and flags the main
# program is built with: evaluation-order and optimisation faults of the dispatch loop show there
# and not under the sanitizers' compiler. This build is made only for them, in its own folder: in
# unity batches, and with the test files (not the interpreter) at -O1, which halves its time.
echo "== optimised build: the interpreter's tests"
GLIMT_RELEASE_TESTS=ON GLIMT_UNITY_BUILD=ON GLIMT_TEST_OPTIMIZATION=-O1 GLIMT_BUILD_FOLDER=release-interpreter \
    bash "$root/scripts/build.sh" release vmexec_tests
(cd "$root/vm/exec/tests" && "$root/build/release-interpreter/vm/exec/vmexec_tests")

# A bounded run of every libFuzzer target: the targets share GLIMT_FUZZ_TOTAL_SECONDS (150 s
# of wall time, see scripts/fuzz.sh); GLIMT_FUZZ_SECONDS sets the time of each target instead,
# and GLIMT_FUZZ_SECONDS=0 skips the run.
fuzz_seconds=${GLIMT_FUZZ_SECONDS:-}
if [ "$fuzz_seconds" != 0 ]; then
    echo "== fuzz"
    bash "$root/scripts/fuzz.sh" ${fuzz_seconds:+"$fuzz_seconds"}
fi

# The main program, from the sanitizer build: the laboratory played by the launcher without a
# screen, with its storage in a folder of its own (scripts/run.sh
# builds and runs it with the optimised build); then the demo movie's frames drawn to PNG files,
# and the demo application and the scripted demo played by the launcher.
echo "== main program (sanitizer build)"
frames=$(mktemp -d)
mkdir -p "$frames/lab" "$frames/labroot" "$frames/movie" "$frames/app" "$frames/scripted"
# The laboratory plays a first session from recorded input (scripts/lab-session.input): a beaker,
# water, copper sulfate and sodium hydroxide, which react. The bench's saved code, traced at each
# save (--trace prints the application's trace lines, which a user's run leaves out), must hold
# the copper hydroxide; a second run from the same storage restores it.
lab=("$root/build/asan/host_ios/app/glimt-app" "$root/build/asan/generated/Laboratory.app" --headless
    --trace --root "$frames/labroot")
"${lab[@]}" --frames 640 --input "$root/scripts/lab-session.input" --screenshot "$frames/lab/session.png" \
    --audio-to "$frames/lab/session.wav" >"$frames/lab/first.log"
if ! grep -q '^store .*Cu(OH)2' "$frames/lab/first.log"; then
    echo "main program: the recorded session's reaction left no copper hydroxide on the bench" >&2
    exit 1
fi
# Its sound, written a frame interval a frame: the opening is silent, and the water poured at
# frames 320 to 340 (10.7 s to 11.3 s) is heard then.
rms() { sox "$frames/lab/session.wav" -n trim "$1" "$2" stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'; }
if ! awk -v quiet="$(rms 0 4)" -v pour="$(rms 10.7 0.6)" 'BEGIN { exit !(quiet == 0 && pour > 0.01) }'; then
    echo "main program: the session's sound is not silent in the opening and heard at the pour" >&2
    exit 1
fi
# The second run, which must restore the bench, switches the sound off in the settings
# (scripts/lab-sound-off.input); in a third, taking a second beaker (heard in the first run, at
# 8 s) and pouring water make no sound.
"${lab[@]}" --frames 300 --input "$root/scripts/lab-sound-off.input" --screenshot "$frames/lab/restored.png" \
    >"$frames/lab/second.log"
if ! grep -q '^store .*Cu(OH)2' "$frames/lab/second.log"; then
    echo "main program: a second run did not restore the bench of the first" >&2
    exit 1
fi
"${lab[@]}" --frames 400 --input "$root/scripts/lab-session.input" --audio-to "$frames/lab/silent.wav" \
    >"$frames/lab/third.log"
loudest=$(sox "$frames/lab/silent.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
if ! grep -q '^store .*id2_' "$frames/lab/third.log" || [ "$loudest" != "0.000000" ]; then
    echo "main program: with the sound switched off, taking a beaker was not silent" >&2
    exit 1
fi
# In a window on a display (Xvfb's) the laboratory shows what it draws in memory. The windowed
# run is not leak-checked: the desktop libraries SDL loads for a display (the session bus) keep
# memory until the process ends, and the same run in memory is checked.
lab=("$root/build/asan/host_ios/app/glimt-app" "$root/build/asan/generated/Laboratory.app" --frames 140)
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 xvfb-run -a -s "-screen 0 1280x1024x24" "${lab[@]}" --window --root "$frames/windowroot" \
    --screenshot "$frames/lab/window.png" >/dev/null
"${lab[@]}" --headless --root "$frames/headlessroot" --screenshot "$frames/lab/headless.png" >/dev/null
if ! cmp -s "$frames/lab/window.png" "$frames/lab/headless.png"; then
    echo "main program: the window under Xvfb differs from the frame drawn in memory" >&2
    exit 1
fi
"$root/build/asan/movie/display/glimt_render_movie" "$root/build/asan/generated/movies/display_demo.zkt" "$frames/movie" 24
"$root/build/asan/host_ios/app/glimt-app" "$root/build/asan/generated/DemoApp.app" --headless --frames 24 \
    --frames-to "$frames/app" >/dev/null
"$root/build/asan/host_ios/app/glimt-app" "$root/build/asan/generated/DemoScripted.app" --headless --frames 24 \
    --block "$root/build/asan/generated/abc/demo_animation.abc" --frames-to "$frames/scripted" >/dev/null
ls "$frames/movie"/frame-*.png "$frames/app"/*.png "$frames/scripted"/*.png >/dev/null
rm -rf "$frames"

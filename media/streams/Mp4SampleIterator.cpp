// The samples of a parsed MP4 file in playing order: the count and seek points computed once at
// the end of the movie box, and the merge of the used tracks by decode time, with the decoder
// configurations and end-of-sequence markers the decoders downstream expect.

#include "media/streams/Mp4Parser.h"

#include <cmath>
#include <limits>

namespace media {

namespace {

constexpr uint32_t kDefaultSampleSizeLimit = 16777216;
constexpr uint32_t kNoChunk = 0xFFFFFFFF;

struct KindOfFormat {
    uint8_t kind;
    bool keyFrameCapable;
};

// The second field decides how a sync sample is marked later: frameKind 1 for AVC and images, 2
// for the rest. A format not listed becomes kMp4Unknown, whose samples are stepped over but not
// handed on, so the track's clock and offsets still advance.
KindOfFormat kindOfFormat(uint32_t format)
{
    switch (format) {
    case fourCC("amf0"):
        return { kMp4ScriptAmf0, false };
    case fourCC("amf3"):
        return { kMp4ScriptAmf3, false };
    case fourCC("VP60"):
    case fourCC("VP61"):
    case fourCC("VP62"):
    case fourCC("VP6F"):
        return { kMp4Vp6, false };
    case fourCC("VP6A"):
        return { kMp4Vp6Alpha, false };
    case fourCC("avc1"):
    case fourCC("h264"):
    case fourCC("H264"):
        return { kMp4Avc, true };
    case fourCC(".mp3"):
        return { kMp4Mp3, false };
    case fourCC("mp4a"):
        return { kMp4Aac, false };
    case fourCC("text"):
    case fourCC("tx3g"):
        return { kMp4Text, false };
    case fourCC("jpeg"):
    case fourCC("png "):
    case fourCC("gif "):
        return { kMp4Image, true };
    default:
        return { kMp4Unknown, false };
    }
}

int32_t milliseconds(int64_t time, uint32_t timescale)
{
    // Rounds from the absolute time, not from a sum of rounded deltas, so errors do not build up.
    // At timescale 30000 with a delta of 1001, the times 1001, 2002 and 3003 give 33, 67 and 100.
    // The timescale must not be zero.
    return int32_t(std::llround(double(time) / double(timescale) * 1000.0));
}

// Run entries that share their first chunk with the next one give way to it.
void skipSharedRuns(const Mp4Track& track, uint32_t& run)
{
    // With first chunks 0, 0, 4, run 0 moves to 1, so the first entry never governs a chunk. The
    // bound keeps run on the last entry at most, which is the terminator.
    while (run + 1 < track.chunkRuns.size() && track.chunkRuns[run].firstChunk == track.chunkRuns[run + 1].firstChunk)
        ++run;
}

} // namespace

// The largest size a delivered sample may report. A limit of zero or less means none was set and
// the default applies; one too big for 32 bits is clamped rather than truncated, so 5000000000
// becomes 4294967295.
uint32_t Mp4Parser::sampleSizeLimit() const
{
    if (m_sampleSizeLimit > 0)
        return uint32_t(std::min<int64_t>(m_sampleSizeLimit, std::numeric_limits<uint32_t>::max()));
    return kDefaultSampleSizeLimit;
}

// Walks the tables with counters of its own and leaves each track's cursor alone, so nextSample
// still starts at the first sample. Besides the total, it fills in the file offset and decode time
// of each sync sample it reaches.
void Mp4Parser::countSamples()
{
    uint64_t total = 0;
    for (Mp4Track& track : m_tracks) {
        if (!track.isUsed() || track.chunkOffsets.empty())
            continue;
        uint32_t run = 0;
        uint32_t samplesPerChunk = 0;
        uint32_t sample = 0;
        uint32_t timeIndex = 0;
        uint32_t timeCounter = 0;
        uint32_t syncIndex = 0;
        int64_t decodeTime = 0;
        uint32_t lastSync = track.syncSamples.empty() ? 0 : track.syncSamples.back().sampleNumber;
        bool tablesEnded = false;
        for (uint32_t chunk = 0; chunk < track.chunkOffsets.size() && !tablesEnded; ++chunk) {
            skipSharedRuns(track, run);
            // Runs name just the chunks where the count changes. With runs {0, 3} and {5, 2},
            // chunks 0 to 4 hold three samples each and later ones two. The terminator's first
            // chunk matches no real chunk, so run stops there and stays in range.
            if (track.chunkRuns[run].firstChunk == chunk) {
                samplesPerChunk = track.chunkRuns[run].samplesPerChunk;
                ++run;
            }
            // Without seek points to place there is no need for times or sizes, so whole chunks
            // are added and the sample loop is skipped.
            if (track.syncSamples.empty()) {
                total += samplesPerChunk;
                continue;
            }
            uint64_t offset = track.chunkOffsets[chunk];
            for (uint32_t i = 0; i < samplesPerChunk; ++i) {
                uint32_t delta = 0;
                // A lone entry gives its delta to every sample, whatever its sampleCount says.
                if (track.timeToSample.size() == 1) {
                    delta = track.timeToSample[0].delta;
                } else {
                    // The move to the next entry waits until a further sample needs it. With
                    // counts 2 and 5, the third sample finds the counter at 2, moves on and
                    // restarts it at 0.
                    if (timeIndex < track.timeToSample.size()
                        && timeCounter >= track.timeToSample[timeIndex].sampleCount) {
                        ++timeIndex;
                        timeCounter = 0;
                    }
                    if (timeIndex >= track.timeToSample.size()) {
                        // Leaves the chunk loop as well as this one; samples counted so far stay
                        // in the total.
                        tablesEnded = true;
                        break;
                    }
                    delta = track.timeToSample[timeIndex].delta;
                    ++timeCounter;
                }
                uint32_t size = 0;
                if (track.constantSampleSize) {
                    size = track.sampleSizes[0];
                } else if (sample < track.sampleSizes.size()) {
                    size = track.sampleSizes[sample];
                } else {
                    tablesEnded = true;
                    break;
                }
                // The sample counter is zero-based and sampleNumber one-based, so numbers 1 and 31
                // match at 0 and 30. One index moves through the table, so numbers must ascend: an
                // entry already passed by would hold back those after it.
                if (sample < lastSync && syncIndex < track.syncSamples.size()
                    && track.syncSamples[syncIndex].sampleNumber == sample + 1) {
                    track.syncSamples[syncIndex].fileOffset = int64_t(offset);
                    track.syncSamples[syncIndex].decodeTime = decodeTime;
                    ++syncIndex;
                }
                // Samples lie back to back within a chunk, so the next one's offset is this one's
                // plus its size. The offset restarts from the chunk table at each chunk.
                offset += size;
                ++sample;
                ++total;
                decodeTime += delta;
            }
        }
    }
    // The iterator adds samples that no table lists: for AVC a decoder configuration and an
    // end-of-sequence marker, for AAC a configuration.
    if (m_avcConfigSeen)
        total += 2;
    if (m_mainAudioCodec == Mp4AudioCodec::Aac)
        total += 1;
    m_totalSamples = total;
}

bool Mp4Parser::nextSample(Mp4Sample& sample)
{
    for (;;) {
        Mp4Track* chosen = nullptr;
        size_t chosenIndex = 0;
        double chosenTime = 0;
        for (size_t i = 0; i < m_tracks.size(); ++i) {
            Mp4Track& track = m_tracks[i];
            const Mp4TrackCursor& cursor = track.cursor;
            // A finished track has its chunk index at the chunk count, or one past it once its end
            // marker is out, and both fail this test.
            if (!track.isUsed() || !(cursor.chunkIndex < track.chunkOffsets.size() || cursor.sampleInChunk))
                continue;
            // Tracks have different timescales, so they are compared in seconds: 90000 at 90000
            // ties with 48000 at 48000. The strict comparison gives a tie to the track with the
            // lower index.
            double time = double(cursor.decodeTime) / double(track.timescale);
            if (!chosen || time < chosenTime) {
                chosen = &track;
                chosenIndex = i;
                chosenTime = time;
            }
        }
        if (!chosen)
            return endOfSequence(sample);
        bool delivered = false;
        if (!nextTrackSample(*chosen, uint8_t(chosenIndex), sample, delivered))
            return endOfSequence(sample);
        // A step may yield nothing to hand on, as with an empty chunk or an unknown format; the
        // choice is then made afresh, since that track's clock may have moved.
        if (delivered)
            return true;
    }
}

// One step of one track: false when its tables ran out (the track is then finished), else
// delivered tells whether the sample is one to hand on.
bool Mp4Parser::nextTrackSample(Mp4Track& track, uint8_t trackIndex, Mp4Sample& sample, bool& delivered)
{
    Mp4TrackCursor& cursor = track.cursor;
    uint32_t limit = sampleSizeLimit();
    // Leaves the cursor exactly at the chunk count with no sample open, the state endOfSequence
    // looks for when it hands out a video track's marker.
    auto finish = [&] {
        cursor.chunkIndex = uint32_t(track.chunkOffsets.size());
        cursor.sampleInChunk = 0;
        return false;
    };
    // Zero means the cursor stands at the start of a chunk, which is also true on the second visit
    // after a configuration was delivered.
    if (cursor.sampleInChunk == 0) {
        skipSharedRuns(track, cursor.chunkRunIndex);
        cursor.sampleOffset = track.chunkOffsets[cursor.chunkIndex];
        const Mp4ChunkRun& run = track.chunkRuns[cursor.chunkRunIndex];
        if (run.firstChunk == cursor.chunkIndex) {
            cursor.samplesInChunk = run.samplesPerChunk;
            int32_t description = int32_t(run.sampleDescriptionIndex) - 1;
            bool known = description >= 0 && size_t(description) < track.sampleEntries.size();
            if (known) {
                const Mp4SampleEntry& entry = track.sampleEntries[size_t(description)];
                KindOfFormat kind = kindOfFormat(entry.format);
                cursor.sampleKind = kind.kind;
                cursor.keyFrameCapable = kind.keyFrameCapable;
                // The last index starts at -1, so the first AVC or AAC description sends its
                // configuration, and so does each later run that switches to another description.
                if ((kind.kind == kMp4Avc || kind.kind == kMp4Aac) && description != cursor.lastDescriptionIndex) {
                    // The decoder configuration goes first; the next call comes back to this chunk.
                    bool avc = kind.kind == kMp4Avc;
                    sample = {};
                    sample.kind = avc ? kMp4AvcConfig : kMp4AacConfig;
                    sample.fileOffset = uint64_t(entry.configOffset);
                    sample.size = std::min(limit, entry.configSize);
                    sample.decodeTime = milliseconds(cursor.decodeTime, track.timescale);
                    sample.frameKind = avc ? 1 : 2;
                    sample.trackIndex = trackIndex;
                    // The run index has not moved, so the next call matches this run again.
                    // Recording the description here lets that call go on to the media sample
                    // instead of sending the configuration forever.
                    cursor.lastDescriptionIndex = description;
                    delivered = true;
                    return true;
                }
            }
            if (known)
                cursor.lastDescriptionIndex = description;
            ++cursor.chunkRunIndex;
        }
        // A chunk without samples holds nothing to deliver.
        if (cursor.samplesInChunk == 0) {
            ++cursor.chunkIndex;
            return true;
        }
    }

    uint32_t delta = 0;
    if (track.timeToSample.size() == 1) {
        delta = track.timeToSample[0].delta;
    } else {
        if (cursor.timeToSampleIndex < track.timeToSample.size()
            && cursor.timeToSampleCounter >= track.timeToSample[cursor.timeToSampleIndex].sampleCount) {
            ++cursor.timeToSampleIndex;
            cursor.timeToSampleCounter = 0;
        }
        if (cursor.timeToSampleIndex >= track.timeToSample.size())
            return finish();
        delta = track.timeToSample[cursor.timeToSampleIndex].delta;
        ++cursor.timeToSampleCounter;
    }

    sample = {};
    sample.decodeTime = milliseconds(cursor.decodeTime, track.timescale);
    sample.fileOffset = cursor.sampleOffset;
    uint32_t storedSize = 0;
    if (track.constantSampleSize) {
        storedSize = track.sampleSizes[0];
    } else {
        if (cursor.sampleIndex >= track.sampleSizes.size())
            return finish();
        storedSize = track.sampleSizes[cursor.sampleIndex];
    }
    sample.size = std::min(limit, storedSize);
    // Advances by the stored size, not the limited one; otherwise every later sample in the chunk
    // would be read from the wrong place.
    cursor.sampleOffset += storedSize;

    if (!track.compositionOffsets.empty()) {
        if (cursor.compositionIndex < track.compositionOffsets.size()
            && cursor.compositionCounter >= track.compositionOffsets[cursor.compositionIndex].sampleCount) {
            ++cursor.compositionIndex;
            cursor.compositionCounter = 0;
        }
        if (cursor.compositionIndex >= track.compositionOffsets.size())
            return finish();
        // A video track's encoder delay (the pictures held back for B-frames) is taken out of
        // its presentation times, so that its first picture shows at 0 as its edit says; some
        // pictures then show before their decode time (a negative offset).
        int64_t delay = track.isVideo ? track.startDelay() : 0;
        // At timescale 1000 with a delay of 80, decode times 0, 40, 80 and offsets 80, 160, 40 are
        // presented at 0, 120, 40, which gives composition offsets of 0, 80 and -40.
        int64_t presented = cursor.decodeTime + track.compositionOffsets[cursor.compositionIndex].offset - delay;
        // Times in milliseconds wrap at 32 bits, as message timestamps do; the offset is their
        // difference in the same arithmetic, so a far offset on a late sample cannot overflow.
        uint32_t presentedMs = uint32_t(milliseconds(presented, track.timescale));
        sample.compositionOffset = int32_t(presentedMs - uint32_t(sample.decodeTime));
        ++cursor.compositionCounter;
    }

    if (!track.syncSamples.empty()) {
        uint32_t lastSync = track.syncSamples.back().sampleNumber;
        if (cursor.sampleIndex < lastSync && cursor.syncIndex < track.syncSamples.size()
            && cursor.sampleIndex + 1 == track.syncSamples[cursor.syncIndex].sampleNumber) {
            sample.frameKind = cursor.keyFrameCapable ? 1 : 2;
            ++cursor.syncIndex;
        }
    } else if (cursor.keyFrameCapable && cursor.sampleKind == kMp4Avc && cursor.syncIndex == 0) {
        sample.frameKind = 1;
        ++cursor.syncIndex;
    }
    sample.kind = cursor.sampleKind;
    sample.trackIndex = trackIndex;

    // Moves on after the sample was stamped, so the cursor holds the next sample's decode time,
    // and after the last one the track's end.
    cursor.decodeTime += delta;
    ++cursor.sampleIndex;
    // Going back to zero makes the next call load the following chunk's offset and check for a new
    // run.
    if (++cursor.sampleInChunk >= cursor.samplesInChunk) {
        cursor.sampleInChunk = 0;
        ++cursor.chunkIndex;
    }
    delivered = sample.kind != kMp4Unknown;
    return true;
}

// Gives one marker per call, so with several finished video tracks nextSample returns here until
// each has had its own, then gets false. The marker carries the time at which the track's last
// sample ends.
bool Mp4Parser::endOfSequence(Mp4Sample& sample)
{
    if (!m_avcConfigSeen)
        return false;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        Mp4Track& track = m_tracks[i];
        Mp4TrackCursor& cursor = track.cursor;
        if (!track.isUsed() || !track.isVideo || cursor.chunkIndex != track.chunkOffsets.size() || cursor.sampleInChunk)
            continue;
        sample = {};
        sample.kind = kMp4AvcEndOfSequence;
        sample.decodeTime = milliseconds(cursor.decodeTime, track.timescale);
        sample.frameKind = 1;
        sample.trackIndex = uint8_t(i);
        // Past the chunk count, so the marker comes once.
        cursor.chunkIndex = uint32_t(track.chunkOffsets.size()) + 1;
        return true;
    }
    return false;
}

} // namespace media

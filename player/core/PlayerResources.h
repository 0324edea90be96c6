#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace player {

// Small resources the player keeps for the rest of the runtime: the bitmap size limits of each
// content version, the list of the player's threads, the gradient ramp cache of the rasteriser
// and warnings. Objects that workers share are counted through foundation::FixedHeapRef.

// --- Bitmap size limits

int32_t maxBitmapWidth(int contentVersion);
int32_t maxBitmapHeight(int contentVersion);
// Negative sizes are never allowed; the pixel count is taken in 64 bits.
bool isBitmapSizeAllowed(int contentVersion, int64_t width, int64_t height);

// --- Threads

// A thread of the player as its list sees it.
class ListedThread {
public:
    virtual ~ListedThread() = default;
    virtual uint64_t threadId() const = 0;
    virtual void markForSuspend() = 0;
    virtual void resume() = 0;
};

// At most 32 threads; every operation takes the list's lock, since threads add and remove
// themselves from their own start and end.
class ThreadList {
public:
    static constexpr size_t kCapacity = 32;

    // Ignored when 32 threads are listed.
    void add(ListedThread* thread);
    // Removes the first equal entry.
    void remove(ListedThread* thread);
    bool containsThread(uint64_t threadId) const;
    void markAllForSuspend();
    void resumeAll();
    size_t count() const;

private:
    mutable std::mutex m_lock;
    std::array<ListedThread*, kCapacity> m_threads {};
    size_t m_count { 0 };
};

// --- Gradient ramps

struct GradientStop {
    uint8_t ratio;
    uint32_t color;
};

// The key of a gradient's ramp: its stops, and its spread and interpolation byte.
struct GradientKey {
    std::vector<GradientStop> stops;
    uint8_t spreadAndInterpolation { 0 };

    uint32_t hash() const;
    // The low two bits of the spread and interpolation byte, the stops' ratios and colours.
    bool sameRamp(const GradientKey& other) const;
};

// One cached ramp: the 256 colours of its gradient, shared by every fill with an equal key.
struct GradientRamp {
    GradientKey key;
    std::array<uint32_t, 256> colors {};
    int32_t referenceCount { 0 };
};

// The player's cache of gradient ramps, in 15 buckets by key hash.
class GradientRampCache {
public:
    static constexpr size_t kBuckets = 15;
    using RampBuilder = std::function<void(const GradientKey&, std::array<uint32_t, 256>&)>;

    explicit GradientRampCache(RampBuilder builder)
        : m_builder(std::move(builder))
    {
    }

    // A cached ramp with an equal key gets one more reference; otherwise a new one is built.
    GradientRamp* acquire(const GradientKey& key);
    // One reference less; at none the ramp leaves the cache.
    void release(GradientRamp* ramp);
    size_t size() const;

private:
    RampBuilder m_builder;
    std::array<std::vector<std::unique_ptr<GradientRamp>>, kBuckets> m_buckets;
};

// --- Warnings

// What warnings reach: the debugger, the process's warning switch, the localized texts and the
// two sinks.
class WarningHost {
public:
    virtual ~WarningHost() = default;
    virtual bool debuggerConnected() const { return false; }
    virtual bool warningsEnabled() const { return false; }
    // The localized text of a message id ("" when none).
    virtual std::string localizedString(int32_t id) const
    {
        (void)id;
        return std::string();
    }
    virtual void writeStandardError(const std::string& line) { (void)line; }
    virtual void appendPolicyFileLog(const std::string& line) { (void)line; }
    virtual void debuggerTrace(const std::string& line) { (void)line; }
};

// Reports a warning of a kind (0, 2 or 3; kind 1 and kinds above 3 say nothing) with the
// message id's text formatted with the arguments, after the kind's prefix.
void reportWarning(
    WarningHost& host, int kind, int32_t messageId, bool policyFile, const std::vector<std::string>& arguments);
// The localized text of the id with its "%s" and "%d" replaced by the arguments in order ("%%" is
// a percent sign).
std::string formatLocalizedMessage(
    const WarningHost& host, int32_t messageId, const std::vector<std::string>& arguments);

} // namespace player

namespace player {

class CorePlayer;
class PlayerAvmCore;

// Natives that only the main player may run call it on a worker's player: IllegalOperationError
// 3731 in the root movie's toplevel. Nothing on the main player.
void throwIfWorker(PlayerAvmCore& core);
[[noreturn]] void throwWorkerUnsupported(PlayerAvmCore& core);

} // namespace player

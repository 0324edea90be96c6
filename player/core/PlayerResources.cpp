/*
 * Answers bitmap size questions by content version, lists the player's threads, shares gradient
 * ramps by reference count, formats and routes warnings, and turns workers away from natives meant
 * for the main player. These parts share no state. The thread list guards its array with its own
 * mutex, while the ramp cache takes no lock. A ramp got from acquire needs one matching release.
 */
#include "player/core/PlayerResources.h"

#include <algorithm>

namespace player {

// --- Bitmap size limits

namespace {

// The limits of one range of content versions. With sideInclusive a side may equal the limit and
// the pixel count is not checked; without it both limits are exclusive.
struct BitmapLimit {
    int64_t side;
    int64_t pixels;
    bool sideInclusive;
};

BitmapLimit bitmapLimit(int version)
{
    if (version <= 9)
        return { 2880, INT64_MAX, true };
    if (version <= 12)
        return { 8192, 16777216, false };
    return { 107374183, 536870912, false };
}

} // namespace

int32_t maxBitmapWidth(int contentVersion)
{
    if (contentVersion <= 9)
        return 2880;
    return contentVersion <= 12 ? 8192 : 107374182;
}

int32_t maxBitmapHeight(int contentVersion)
{
    return maxBitmapWidth(contentVersion);
}

bool isBitmapSizeAllowed(int contentVersion, int64_t width, int64_t height)
{
    if (width < 0 || height < 0)
        return false;
    BitmapLimit limit = bitmapLimit(contentVersion);
    if (limit.sideInclusive)
        return width <= limit.side && height <= limit.side;
    // The sides are compared first, so the product stays below 2^54 and cannot overflow. For
    // version 11, 5000 by 3000 passes with 15000000 pixels, but 5000 by 4000 makes 20000000 and
    // fails.
    return width < limit.side && height < limit.side && width * height < limit.pixels;
}

// --- Threads

void ThreadList::add(ListedThread* thread)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_count < kCapacity)
        m_threads[m_count++] = thread;
}

void ThreadList::remove(ListedThread* thread)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto end = m_threads.begin() + m_count;
    auto found = std::find(m_threads.begin(), end, thread);
    if (found == end)
        return;
    // Closes the gap, because the other methods read the first m_count slots without checking for
    // null.
    std::copy(found + 1, end, found);
    m_threads[--m_count] = nullptr;
}

bool ThreadList::containsThread(uint64_t threadId) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_threads.begin(), m_threads.begin() + m_count,
        [threadId](ListedThread* thread) { return thread->threadId() == threadId; });
}

// The threads are called with the lock held, so none can leave the list midway. The mutex is not
// recursive: markForSuspend, like resume and threadId, must not call back into this list.
void ThreadList::markAllForSuspend()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (size_t i = 0; i < m_count; ++i)
        m_threads[i]->markForSuspend();
}

void ThreadList::resumeAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (size_t i = 0; i < m_count; ++i)
        m_threads[i]->resume();
}

size_t ThreadList::count() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
}

// --- Gradient ramps

uint32_t GradientKey::hash() const
{
    if (stops.empty())
        return uint32_t(spreadAndInterpolation) << 30;
    // Equal keys must hash alike, or acquire would search the wrong bucket. The shift by 30 keeps
    // just the low two bits of the byte, the ones sameRamp compares: 5 and 1 both give 0x40000000.
    // Inner stops count only through their number, so different ramps can collide and sameRamp
    // decides.
    uint32_t ends = (stops.front().color ^ stops.back().color) & 0x3FFFFFFF;
    return ((uint32_t(stops.size()) << 26) + (uint32_t(spreadAndInterpolation) << 30)) | ends;
}

bool GradientKey::sameRamp(const GradientKey& other) const
{
    if ((spreadAndInterpolation & 3) != (other.spreadAndInterpolation & 3) || stops.size() != other.stops.size())
        return false;
    for (size_t i = 0; i < stops.size(); ++i) {
        if (stops[i].ratio != other.stops[i].ratio || stops[i].color != other.stops[i].color)
            return false;
    }
    return true;
}

GradientRamp* GradientRampCache::acquire(const GradientKey& key)
{
    auto& bucket = m_buckets[key.hash() % kBuckets];
    for (const std::unique_ptr<GradientRamp>& ramp : bucket) {
        if (ramp->key.sameRamp(key)) {
            ++ramp->referenceCount;
            return ramp.get();
        }
    }
    // The ramp joins the bucket only once its colours are built. It is held by pointer, so the
    // address handed out stays valid while the bucket grows.
    auto ramp = std::make_unique<GradientRamp>();
    ramp->key = key;
    m_builder(key, ramp->colors);
    ramp->referenceCount = 1;
    bucket.push_back(std::move(ramp));
    return bucket.back().get();
}

void GradientRampCache::release(GradientRamp* ramp)
{
    if (!ramp || --ramp->referenceCount > 0)
        return;
    // The bucket is found again from the ramp's own key, which therefore must not change while the
    // ramp is cached. Erasing destroys the ramp.
    auto& bucket = m_buckets[ramp->key.hash() % kBuckets];
    std::erase_if(bucket, [ramp](const std::unique_ptr<GradientRamp>& held) { return held.get() == ramp; });
}

size_t GradientRampCache::size() const
{
    size_t total = 0;
    for (const auto& bucket : m_buckets)
        total += bucket.size();
    return total;
}

// --- Warnings

std::string formatLocalizedMessage(
    const WarningHost& host, int32_t messageId, const std::vector<std::string>& arguments)
{
    std::string text = host.localizedString(messageId);
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign that ends the text is copied as it is.
        if (text[i] != '%' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        char conversion = text[++i];
        // Both conversions insert the next argument's text unchanged, or nothing once the
        // arguments run out: "%s of %d%%" with the single argument "3" gives "3 of %".
        if (conversion == 's' || conversion == 'd')
            out += next < arguments.size() ? arguments[next++] : std::string();
        else if (conversion == '%')
            out += '%';
        else
            out.append({ '%', conversion });
    }
    return out;
}

void reportWarning(
    WarningHost& host, int kind, int32_t messageId, bool policyFile, const std::vector<std::string>& arguments)
{
    // Kind 0 gets through only with policyFile set; the other kinds also pass when a debugger is
    // connected or warnings are on.
    bool wanted = (kind != 0 && (host.debuggerConnected() || host.warningsEnabled())) || policyFile;
    if (!wanted)
        return;
    int32_t prefixId = kind == 0 ? 57 : kind == 2 ? 58 : kind == 3 ? 59 : 0;
    if (!prefixId)
        return;
    std::string prefix = host.localizedString(prefixId);
    std::string message = formatLocalizedMessage(host, messageId, arguments);
    // A missing prefix or message text silences the warning in every sink.
    if (prefix.empty() || message.empty())
        return;
    std::string line = prefix + message + "\n";
    if (host.warningsEnabled() && kind != 0)
        host.writeStandardError(line);
    if (policyFile)
        host.appendPolicyFileLog(line);
    if (kind != 0 && host.debuggerConnected())
        host.debuggerTrace(line);
}

} // namespace player

#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/Toplevel.h"

namespace player {

namespace {


} // namespace

void throwWorkerUnsupported(PlayerAvmCore& core)
{
    core.toplevel()->throwIllegalOperationError(player::kNotAvailableInContextError);
}

void throwIfWorker(PlayerAvmCore& core)
{
    CorePlayer& player = core.corePlayer();
    // A player with no main player, or that is its own, counts as the main one and passes.
    if (player.mainPlayer() && player.mainPlayer() != &player)
        throwWorkerUnsupported(core);
}

} // namespace player

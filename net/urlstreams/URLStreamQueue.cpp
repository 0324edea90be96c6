#include "net/urlstreams/URLStreamQueue.h"

#include <utility>

namespace urlstream {

void URLStreamQueue::enqueue(int64_t asyncId)
{
    if (m_source.refusesLoads()) {
        m_source.cancel(asyncId);
        return;
    }
    m_ids.push_back(asyncId);
}

void URLStreamQueue::process(bool flush)
{
    if (m_ids.empty() || !m_source.available())
        return;
    m_source.purgeFinished();
    // A stream that starts may open another: that one waits for the next frame.
    std::vector<int64_t> taken = std::exchange(m_ids, {});
    if (flush)
        return;
    for (int64_t id : taken) {
        StartableURLStream* stream = m_source.findStream(id);
        if (!stream)
            continue;
        m_source.reportRequestStart(stream->url(), id);
        stream->start();
    }
}

} // namespace urlstream

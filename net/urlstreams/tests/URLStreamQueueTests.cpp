#include "net/urlstreams/URLStreamQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace urlstream {
namespace {

// Streams by id that record their start into a shared log.
class FakeStream : public StartableURLStream {
public:
    FakeStream(std::string url, std::vector<std::string>& log)
        : m_url(std::move(url))
        , m_log(log)
    {
    }
    std::string url() const override { return m_url; }
    void start() override { m_log.push_back("start " + m_url); }

private:
    std::string m_url;
    std::vector<std::string>& m_log;
};

class FakeSource : public URLStreamSource {
public:
    StartableURLStream* findStream(int64_t id) override
    {
        auto found = streams.find(id);
        return found == streams.end() ? nullptr : found->second.get();
    }
    void cancel(int64_t id) override { log.push_back("cancel " + std::to_string(id)); }
    bool refusesLoads() const override { return refusing; }
    void purgeFinished() override { log.push_back("purge"); }
    void reportRequestStart(const std::string& url, int64_t id) override
    {
        log.push_back("report " + url + " " + std::to_string(id));
    }
    void add(int64_t id, const char* url) { streams[id] = std::make_unique<FakeStream>(url, log); }

    std::map<int64_t, std::unique_ptr<FakeStream>> streams;
    std::vector<std::string> log;
    bool refusing { false };
};

// Streams start in the order they were enqueued at the next URL step, each reported to the
// profiler as it starts; a gone operation is skipped; a flush starts nothing; a player that
// refuses loads cancels a stream at once.
TEST(URLStreamQueue, StreamsStartInOrderAndAFlushStartsNone)
{
    FakeSource source;
    URLStreamQueue queue(source);
    source.add(2, "b");
    source.add(1, "a");
    queue.enqueue(2);
    queue.enqueue(7);
    queue.enqueue(1);
    queue.process(false);
    EXPECT_EQ(source.log, (std::vector<std::string> { "purge", "report b 2", "start b", "report a 1", "start a" }));
    EXPECT_EQ(queue.size(), 0u);

    source.log.clear();
    queue.process(false);
    EXPECT_TRUE(source.log.empty());
    queue.enqueue(1);
    queue.process(true);
    EXPECT_EQ(source.log, (std::vector<std::string> { "purge" }));
    EXPECT_EQ(queue.size(), 0u);

    source.log.clear();
    source.refusing = true;
    queue.enqueue(2);
    EXPECT_EQ(source.log, (std::vector<std::string> { "cancel 2" }));
    EXPECT_EQ(queue.size(), 0u);
}

} // namespace
} // namespace urlstream

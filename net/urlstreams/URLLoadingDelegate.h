#pragma once

#include "net/urlstreams/RequestHeaders.h"
#include "net/urlstreams/URLStreamProvider.h"

#include <condition_variable>
#include <mutex>

// The loading side of a network request of a URL stream provider: it runs the HTTP
// exchanges of one load (on the provider's worker thread, or on the requesting thread for
// a synchronous request), answers redirects (following at once, ending with the redirect
// as the final response, or handing the decision to the stream core), answers Basic
// authentication challenges only when asked and only once, and turns every outcome into a
// message for the provider.
namespace urlstream {

struct URLStreamProvider::Token {
    // Cleared when the provider goes away: messages and late callbacks then find nobody.
    std::atomic<URLStreamProvider*> provider;
    bool synchronous { false };

    // Posts bytes of the body to the queue for the provider, first waiting (on a loading
    // thread) while more than kMaxQueuedBytes of this load wait there, until the player has
    // taken enough or cancelled is set. Without the wait an endless body would fill memory
    // faster than the player reads it. Bytes that come while the previous block's message still
    // waits join that block: one message carries whatever arrived between two deliveries, so a
    // player that falls behind catches up in few large steps instead of many small ones.
    static void postData(const std::shared_ptr<Token>& token, PlayerMessageQueue& queue, const char* bytes,
        size_t length, const std::atomic<bool>& cancelled);
    // A message other than data is about to be posted: later bytes go in a block of their own,
    // after it.
    void closeBlock();

    struct Block;
    std::mutex queuedLock;
    std::condition_variable drained;
    size_t queuedBytes { 0 };
    // The newest block, while its message waits and may take more bytes.
    std::shared_ptr<Block> openBlock;
    // The buffer of a delivered block, kept for the next one (its pages stay mapped).
    std::string spare;
};

class URLLoadingDelegate {
public:
    URLLoadingDelegate(std::shared_ptr<URLStreamProvider::Token>, URLStreamRequest, PlayerMessageQueue&,
        const std::atomic<bool>& cancelled, std::shared_ptr<std::atomic<bool>> idle);

    void run();

private:
    class Exchange;
    void send(std::function<void(URLStreamProvider&)>);
    void sendData(const char* bytes, size_t length);
    void sendResponse(int status, const std::vector<HttpHeader>& headers, const std::string& url);
    void finish();
    void fail(int code);

    std::shared_ptr<URLStreamProvider::Token> m_token;
    URLStreamRequest m_request;
    // The whole body's length, file included, as the load began.
    uint64_t m_bodyLength { 0 };
    PlayerMessageQueue& m_queue;
    const std::atomic<bool>& m_cancelled;
    std::shared_ptr<std::atomic<bool>> m_idle;
};

} // namespace urlstream

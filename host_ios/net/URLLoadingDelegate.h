#pragma once

#include "host_ios/net/RequestHeaders.h"
#include "host_ios/net/URLStreamProvider.h"

#include <condition_variable>
#include <mutex>

// The loading side of a network request of a URL stream provider: it runs the HTTP
// exchanges of one load (on the provider's worker thread, or on the requesting thread for
// a synchronous request), answers redirects (following at once, ending with the redirect
// as the final response, or handing the decision to the stream core), answers Basic
// authentication challenges only when asked and only once, and turns every outcome into a
// message for the provider.
namespace hostios {

struct URLStreamProvider::Token {
    // Cleared when the provider goes away: messages and late callbacks then find nobody.
    std::atomic<URLStreamProvider*> provider;
    bool synchronous { false };

    // Posts a block of the body to the queue for the provider, first waiting (on a loading
    // thread) while more than kMaxQueuedBytes of this load wait there, until the player has
    // taken enough or cancelled is set. Without the wait an endless body would fill memory
    // faster than the player reads it.
    static void postData(const std::shared_ptr<Token>& token, PlayerMessageQueue& queue, std::string bytes,
        const std::atomic<bool>& cancelled);

    std::mutex queuedLock;
    std::condition_variable drained;
    size_t queuedBytes { 0 };
};

class URLLoadingDelegate {
public:
    URLLoadingDelegate(std::shared_ptr<URLStreamProvider::Token>, URLStreamRequest, PlayerMessageQueue&,
        const std::atomic<bool>& cancelled, std::shared_ptr<std::atomic<bool>> idle);

    void run();

private:
    class Exchange;
    void send(std::function<void(URLStreamProvider&)>);
    void sendData(std::string bytes);
    void sendResponse(int status, const std::vector<HttpHeader>& headers, const std::string& url);
    void finish();
    void fail(int code);
    bool takeBodyFile();

    std::shared_ptr<URLStreamProvider::Token> m_token;
    URLStreamRequest m_request;
    PlayerMessageQueue& m_queue;
    const std::atomic<bool>& m_cancelled;
    std::shared_ptr<std::atomic<bool>> m_idle;
};

} // namespace hostios

#pragma once

#include "platform/http/HttpClient.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 client for the net-connection layer: the HTTP tunnel posts short
// requests and reads their answers from its own thread; file uploads open a request,
// append a body in memory, send it and watch status and progress from the frame loop.
// One request at a time; close makes the object ready for the next.
namespace hostios {

// Keeps two tunnel requests from using one request object at a time: construction waits
// (in 20 ms steps) until the busy flag is clear, then sets it; destruction clears it.
class RequestBusyGuard {
public:
    RequestBusyGuard(std::mutex& lock, bool& busy);
    ~RequestBusyGuard();
    RequestBusyGuard(const RequestBusyGuard&) = delete;
    RequestBusyGuard& operator=(const RequestBusyGuard&) = delete;

private:
    std::mutex& m_lock;
    bool& m_busy;
};

class HttpStreamRequest {
public:
    HttpStreamRequest();
    ~HttpStreamRequest();
    HttpStreamRequest(const HttpStreamRequest&) = delete;
    HttpStreamRequest& operator=(const HttpStreamRequest&) = delete;

    void setCookiesEnabled(bool enabled) { m_sendCookies = enabled; }
    bool setServer(const std::string& host, int port, bool secure);
    void setUserAgent(std::string agent) { m_userAgent = std::move(agent); }
    // The trust anchors of https requests (tests); the system's when empty.
    void setTrustedCertificatesFile(std::string file) { m_trustedCertificates = std::move(file); }
    // The longest wait of read for the next bytes (10 s unless changed).
    void setReadTimeLimit(int millis) { m_readTimeLimitMillis = millis; }

    // Prepares a streamed send: false when the header text or the URL is refused.
    bool openRequest(const std::string& path, const std::string& headerText, uint32_t contentLength, const std::string& method);
    // Copies into the body buffer as far as the announced length allows; true.
    bool appendBody(const void* bytes, size_t length);
    // 0 started, 1 failed.
    int send();
    uint64_t bytesWritten() const { return m_bytesWritten.load(); }
    // 0 before an answer, the final status after it, -1 after a failure.
    int getStatus() const { return m_status.load(); }
    std::string responseBody() const;
    std::string responseHeaderText() const;

    // Sends a POST and waits until its answer begins; false on failure.
    bool post(const std::string& host, const std::string& path, int port, const void* body, size_t length, bool secure,
        const std::string& contentType);
    // Bytes of the answer; -1 at its end, on failure, or after the read time limit.
    int read(void* buffer, int capacity);
    void close();

    bool responsePending() const { return m_responsePending; }
    // The header lines a request goes out with (for the upload and the tunnel alike).
    static bool requestHeaders(const std::string& userAgent, const std::string& headerText, uint64_t contentLength,
        std::vector<platform::http::HttpHeader>& out);
    // The address of a request; port 0 is the scheme's own (443 for HTTPS, 80 otherwise).
    static std::string urlFor(const std::string& host, int port, bool secure, const std::string& path);

private:
    class Exchange;
    void startExchange(platform::http::HttpRequest);
    void finishThread();

    std::string m_host;
    int m_port { 0 };
    bool m_secure { false };
    bool m_sendCookies { true };
    std::string m_userAgent;
    std::string m_trustedCertificates;
    int m_readTimeLimitMillis { 10000 };

    platform::http::HttpRequest m_request;
    bool m_requestOpen { false };
    std::vector<char> m_bodyBuffer;
    size_t m_bodyFill { 0 };

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread m_thread;
    std::atomic<bool> m_cancelled { false };
    std::atomic<int> m_status { 0 };
    std::atomic<uint64_t> m_bytesWritten { 0 };
    std::string m_responseBody;
    std::string m_responseHeaderText;
    size_t m_readOffset { 0 };
    bool m_answerStarted { false };
    bool m_ended { false };
    bool m_responsePending { false };
};

} // namespace hostios

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One HTTP or HTTPS exchange at a time, as the host's URL loading needs it: the request
// goes out with exactly the headers given, redirects and authentication challenges come
// back as ordinary responses (the caller decides), and failures are reported by kind,
// certificate faults told apart. The Linux implementation stands on libcurl with OpenSSL.
namespace platform::http {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string url;
    std::string method { "GET" };
    std::vector<HttpHeader> headers;
    std::string body;
    // When set, a file whose bytes follow body, then bodyTail: the file is read as the request
    // goes out, never held whole, so a body may be as long as the file system allows (its length
    // is fixed when the exchange starts; a file that then shrinks fails the exchange).
    std::string bodyFile;
    std::string bodyTail;
    // The longest wait, in seconds, for the connection or for the next bytes of the answer;
    // an answer that trickles (fewer than kTrickleBytes in a whole such window, headers
    // counted) is timed out too. 0 waits as long as the system allows.
    double idleTimeoutSeconds { 0 };
    // When set, the only certificates trusted as roots (a PEM file); else the system's.
    std::string trustedCertificatesFile;
    // Cookies of the process's shared jar go out, and cookies the answer sets are kept.
    bool manageCookies { false };
    // Polled during the exchange; true ends it with HttpFailure::Cancelled.
    const std::atomic<bool>* cancelled { nullptr };
};

// Fewer bytes than this in a whole idle window is no progress: a peer that sends a byte now
// and then holds the exchange no longer than one that sends nothing.
constexpr uint64_t kTrickleBytes = 256;

enum class HttpFailure {
    None,
    Cancelled,
    TimedOut,
    BadURL,
    CannotFindHost,
    CannotConnect,
    ConnectionLost,
    SecureConnectionFailed,
    CertificateExpired,
    CertificateNotYetValid,
    CertificateUnknownRoot,
    CertificateUntrusted, // the name does not match, or any other verification fault
    BadResponse, // a header line with a NUL byte, or one that is not "name: value"
    BodyFileUnreadable, // the body's file could not be opened, or not read to its length
    Other,
};

class HttpResponseHandler {
public:
    virtual ~HttpResponseHandler() = default;
    // The final (not 1xx) status line and its headers, in order; url is the address
    // answered.
    virtual void response(int status, const std::vector<HttpHeader>& headers, const std::string& url) = 0;
    // Bytes of the body, as the peer sent them (no content coding is undone); false ends the
    // exchange as cancelled. The handler may block to hold the peer back: the idle time
    // counts from its return.
    virtual bool data(const char* bytes, size_t length) = 0;
    // Request bytes sent so far (bodies of uploads).
    virtual void bytesSent(uint64_t) { }
};

struct HttpOutcome {
    HttpFailure failure { HttpFailure::None };
    std::string message;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Blocks until the exchange ends.
    virtual HttpOutcome perform(const HttpRequest&, HttpResponseHandler&) = 0;
};

std::unique_ptr<HttpClient> createHttpClient();

// The absolute URL of a reference (a Location header) against the URL it came from;
// empty when either cannot be parsed.
std::string resolveURL(const std::string& base, const std::string& reference);

} // namespace platform::http

#include "net/connections/rtmp/RtmptTunnel.h"

#include "platform/tls/StreamSocket.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

namespace netconn {

namespace {

// A request whose answer has not come whole by then has failed.
constexpr auto kAnswerTimeout = std::chrono::seconds(10);
// The closing request is not waited for long: the connection is going anyway.
constexpr auto kCloseTimeout = std::chrono::milliseconds(500);
// Polls are at least this far apart, whatever interval the server asks for.
constexpr int32_t kMinimumPollInterval = 20;
constexpr size_t kMaxHeaderBytes = 16 * 1024;

// The header block's end, or npos.
size_t headerEnd(const std::vector<uint8_t>& bytes)
{
    static const char kEnd[] = "\r\n\r\n";
    auto found = std::search(bytes.begin(), bytes.end(), kEnd, kEnd + 4);
    return found == bytes.end() ? std::string::npos : size_t(found - bytes.begin()) + 4;
}

std::string lowered(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(uint8_t(c)));
    return text;
}

// The value of a header, without regard to its name's case; empty when missing.
std::string headerValue(const std::string& headers, const char* name)
{
    std::string lower = lowered(headers);
    std::string key = "\r\n" + lowered(name) + ":";
    size_t at = lower.find(key);
    if (at == std::string::npos)
        return std::string();
    at += key.size();
    size_t end = headers.find("\r\n", at);
    std::string value = headers.substr(at, end == std::string::npos ? std::string::npos : end - at);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    return value;
}

bool isDecimal(const std::string& text)
{
    return !text.empty() && text.size() <= 10 && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(uint8_t(c)); });
}

} // namespace

RtmptTunnel::RtmptTunnel(std::string host, int32_t port, bool secure, std::string trustedCertificatesFile)
    : m_host(std::move(host))
    , m_port(port)
    , m_secure(secure)
    , m_trustedCertificatesFile(std::move(trustedCertificatesFile))
    , m_lastAnswer(std::chrono::steady_clock::now())
{
}

RtmptTunnel::~RtmptTunnel()
{
    close();
}

// The server's first answer is the session id and a line feed. The address an ident request
// would name is not asked for: the tunnel talks only to the server the URL names.
std::unique_ptr<RtmptTunnel> RtmptTunnel::open(
    const std::string& host, int32_t port, bool secure, std::string& status, const std::string& trustedCertificatesFile)
{
    std::unique_ptr<RtmptTunnel> tunnel(new RtmptTunnel(host, port, secure, trustedCertificatesFile));
    if (!tunnel->connectSocket(&status))
        return nullptr;
    static const uint8_t zero = 0;
    std::vector<uint8_t> answer;
    std::string headers;
    if (!tunnel->post("/open/1", &zero, 1, answer, &headers))
        return nullptr;
    std::string pipelined = headerValue(headers, "X-RTMPT-Max-Pipelined-Requests");
    if (isDecimal(pipelined) && pipelined.size() < 10 && std::stoi(pipelined) > 0)
        tunnel->m_maxPipelined = std::stoi(pipelined);
    auto lineEnd = std::find(answer.begin(), answer.end(), uint8_t('\n'));
    size_t length = size_t(lineEnd - answer.begin());
    if (lineEnd == answer.end() || length == 0 || length > kMaxSessionId)
        return nullptr;
    std::string session(answer.begin(), lineEnd);
    // The id goes into request paths: only visible characters that need no escaping.
    if (!std::all_of(session.begin(), session.end(), [](char c) { return std::isalnum(uint8_t(c)) || c == '-' || c == '_' || c == '.'; }))
        return nullptr;
    tunnel->m_session = session;
    return tunnel;
}

bool RtmptTunnel::connectSocket(std::string* status, bool forClosing)
{
    auto socket = std::make_unique<platform::tls::StreamSocket>();
    if (!socket->connect(m_host, m_port))
        return false;
    if (m_secure && !socket->startTLS(m_host, m_trustedCertificatesFile)) {
        if (status)
            *status = tlsFailureStatus(socket->verifyResult());
        return false;
    }
    std::lock_guard<std::mutex> guard(m_socketLock);
    if (m_closing && !forClosing)
        return false;
    m_socket = std::move(socket);
    m_received.clear();
    return true;
}

bool RtmptTunnel::writeAll(const std::vector<uint8_t>& bytes, const std::chrono::steady_clock::time_point& deadline)
{
    for (size_t at = 0; at < bytes.size();) {
        int wrote = m_socket->write(bytes.data() + at, int(std::min<size_t>(bytes.size() - at, 65536)));
        if (wrote < 0)
            return false;
        if (wrote == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        at += size_t(wrote);
    }
    return true;
}

bool RtmptTunnel::reconnectAndResend()
{
    if (!connectSocket(nullptr, m_closed))
        return false;
    for (const SentRequest& sent : m_sent) {
        if (!writeAll(sent.bytes, sent.deadline))
            return false;
    }
    return true;
}

bool RtmptTunnel::startRequest(const std::string& path, const uint8_t* body, size_t length)
{
    std::string head = "POST " + path + " HTTP/1.1\r\nHost: " + m_host + ":" + std::to_string(m_port) + "\r\nContent-Type: "
        + m_contentType + "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n\r\n";
    SentRequest sent;
    sent.bytes.assign(head.begin(), head.end());
    sent.bytes.insert(sent.bytes.end(), body, body + length);
    sent.deadline = std::chrono::steady_clock::now() + (m_closing ? kCloseTimeout : kAnswerTimeout);
    // After an answer that closed the connection, the next request opens a new one.
    if ((!m_socket || m_socket->state() != platform::tls::StreamState::Open) && !connectSocket(nullptr, m_closed))
        return false;
    m_sent.push_back(sent);
    if (writeAll(m_sent.back().bytes, sent.deadline))
        return true;
    // A kept-alive connection the server closed between requests: once more on a new one.
    if (m_received.empty() && reconnectAndResend())
        return true;
    m_sent.pop_back();
    return false;
}

RtmptTunnel::AnswerState RtmptTunnel::takeNextAnswer(std::vector<uint8_t>& answer, std::string* headers, bool wait)
{
    if (m_sent.empty() || !m_socket)
        return AnswerState::Failed;
    std::vector<uint8_t>& bytes = m_received;
    bool retried = false;
    uint8_t buffer[16384];
    for (;;) {
        size_t end = headerEnd(bytes);
        if (end != std::string::npos) {
            std::string head(bytes.begin(), bytes.begin() + ptrdiff_t(end));
            std::string status = head.substr(0, head.find("\r\n"));
            std::string contentLength = headerValue(head, "Content-Length");
            if (status.size() < 12 || status.compare(0, 5, "HTTP/") != 0 || status.substr(9, 3) != "200" || !isDecimal(contentLength))
                return AnswerState::Failed;
            size_t bodyLength = size_t(std::stoull(contentLength));
            if (bodyLength > kMaxAnswer)
                return AnswerState::Failed;
            if (bytes.size() >= end + bodyLength) {
                answer.assign(bytes.begin() + ptrdiff_t(end), bytes.begin() + ptrdiff_t(end + bodyLength));
                bytes.erase(bytes.begin(), bytes.begin() + ptrdiff_t(end + bodyLength));
                if (headers)
                    *headers = head;
                m_sent.pop_front();
                // The requests still awaited go again on the next connection.
                if (lowered(headerValue(head, "Connection")) == "close") {
                    m_socket->close();
                    if (!m_sent.empty() && !reconnectAndResend())
                        return AnswerState::Failed;
                }
                return AnswerState::Taken;
            }
        } else if (bytes.size() > kMaxHeaderBytes) {
            return AnswerState::Failed;
        }
        int n = m_socket->read(buffer, int(sizeof buffer));
        if (n < 0) {
            // Nothing at all came back on a kept-alive connection: the server had closed it.
            if (retried || !bytes.empty() || !reconnectAndResend())
                return AnswerState::Failed;
            retried = true;
            continue;
        }
        if (n > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
            continue;
        }
        if (std::chrono::steady_clock::now() > m_sent.front().deadline)
            return AnswerState::Failed;
        if (!wait)
            return AnswerState::NotYet;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool RtmptTunnel::post(const std::string& path, const uint8_t* body, size_t length, std::vector<uint8_t>& answer, std::string* headers)
{
    if (!startRequest(path, body, length))
        return false;
    // The answers before this request's come first.
    while (!m_sent.empty()) {
        if (takeNextAnswer(answer, headers, true) != AnswerState::Taken)
            return false;
    }
    return true;
}

std::string RtmptTunnel::sessionPath(const char* kind)
{
    return std::string("/") + kind + "/" + m_session + "/" + std::to_string(m_sequence++);
}

// The first byte asks for the interval of the next poll, in units of 32 ms over two; an even
// byte (or none) is the server's end of the tunnel.
bool RtmptTunnel::takeAnswer(const std::vector<uint8_t>& answer)
{
    m_lastAnswer = std::chrono::steady_clock::now();
    if (answer.empty() || (answer[0] & 1) == 0)
        return false;
    m_pollInterval = (answer[0] >> 1) * 32;
    if (m_incomingAt == m_incoming.size()) {
        m_incoming.clear();
        m_incomingAt = 0;
    }
    m_incoming.insert(m_incoming.end(), answer.begin() + 1, answer.end());
    return true;
}

// What was written since the last request goes first, while fewer requests than the server
// allows await answers; with nothing to send and nothing awaited, a poll once the interval
// passed. The oldest answer is taken once it came whole, and the server's bytes are handed out
// as they came.
int32_t RtmptTunnel::read(uint8_t* buffer, int32_t length)
{
    if (m_ended || m_closing)
        return -1;
    if (m_incomingAt == m_incoming.size()) {
        std::lock_guard<std::mutex> request(m_requestLock);
        if (m_closing || m_session.empty())
            return -1;
        if (!m_outgoing.empty() && m_sent.size() <= size_t(m_maxPipelined)) {
            std::vector<uint8_t> sending;
            sending.swap(m_outgoing);
            m_ended = !startRequest(sessionPath("send"), sending.data(), sending.size());
        } else if (m_outgoing.empty() && m_sent.empty()) {
            auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_lastAnswer).count();
            if (waited < std::max(m_pollInterval, kMinimumPollInterval))
                return 0;
            static const uint8_t zero = 0;
            m_ended = !startRequest(sessionPath("idle"), &zero, 1);
        }
        if (!m_ended && !m_sent.empty()) {
            std::vector<uint8_t> answer;
            AnswerState state = takeNextAnswer(answer, nullptr, false);
            m_ended = state == AnswerState::Failed || (state == AnswerState::Taken && !takeAnswer(answer));
        }
        if (m_ended)
            return -1;
    }
    size_t count = std::min(size_t(std::max(length, 0)), m_incoming.size() - m_incomingAt);
    if (count == 0)
        return 0;
    std::memcpy(buffer, m_incoming.data() + m_incomingAt, count);
    m_incomingAt += count;
    return int32_t(count);
}

// Written bytes wait for the next read, so that all a turn of the writer produced travels in
// one request.
int32_t RtmptTunnel::write(const uint8_t* bytes, int32_t length)
{
    if (m_ended || m_closing)
        return -1;
    if (m_outgoing.size() + size_t(std::max(length, 0)) > kMaxAnswer)
        return 0;
    m_outgoing.insert(m_outgoing.end(), bytes, bytes + std::max(length, 0));
    return length;
}

// Closing while a request runs (from another thread) closes the socket, which ends that
// request; the connection's thread closes the tunnel again once it stopped, and the server is
// told then, over a new socket when the old one was cut. The socket itself stays until the
// tunnel goes, so that the connection's thread never reads a freed one.
void RtmptTunnel::close()
{
    m_closing = true;
    std::unique_lock<std::mutex> request(m_requestLock, std::try_to_lock);
    if (!request.owns_lock()) {
        std::lock_guard<std::mutex> guard(m_socketLock);
        m_interrupted = true;
        if (m_socket)
            m_socket->close();
        return;
    }
    if (m_closed)
        return;
    m_closed = true;
    // Answers still awaited are dropped: the closing request goes on a connection of its own.
    bool fresh = m_interrupted || !m_sent.empty();
    m_sent.clear();
    if (!m_ended && !m_session.empty() && (!fresh || connectSocket(nullptr, true))) {
        static const uint8_t zero = 0;
        std::vector<uint8_t> answer;
        post(sessionPath("close"), &zero, 1, answer);
    }
    m_session.clear();
    std::lock_guard<std::mutex> guard(m_socketLock);
    if (m_socket)
        m_socket->close();
}

} // namespace netconn

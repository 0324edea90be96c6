#include "net/connections/rtmp/ConnectProxy.h"

#include "platform/tls/StreamSocket.h"

#include <chrono>
#include <cstdlib>
#include <strings.h>
#include <thread>

namespace netconn {

namespace {

constexpr int32_t kDefaultProxyPort = 1080;
// The longest answer header read: past it the proxy's answer is refused.
constexpr size_t kMaxAnswerHeader = 4096;

const char* environmentValue(const char* lower, const char* upper)
{
    const char* value = std::getenv(lower);
    if (!value || !*value)
        value = std::getenv(upper);
    return value && *value ? value : nullptr;
}

bool endsWithIgnoringCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && strcasecmp(text.c_str() + text.size() - suffix.size(), suffix.c_str()) == 0;
}

// Whether the no-proxy list (commas or spaces between entries) names the host: the whole name,
// or a domain it is in (".example.org" and "example.org" both match "a.example.org").
bool bypassesProxy(const std::string& noProxy, const std::string& host)
{
    size_t at = 0;
    while (at < noProxy.size()) {
        size_t end = noProxy.find_first_of(", ", at);
        if (end == std::string::npos)
            end = noProxy.size();
        std::string entry = noProxy.substr(at, end - at);
        at = end + 1;
        if (entry.empty())
            continue;
        if (entry == "*")
            return true;
        if (entry[0] == '.')
            entry.erase(0, 1);
        if (strcasecmp(entry.c_str(), host.c_str()) == 0 || endsWithIgnoringCase(host, "." + entry))
            return true;
    }
    return false;
}

} // namespace

bool proxyFromSettings(const std::string& setting, const std::string& noProxy, const std::string& host, ProxyAddress& proxy)
{
    if (setting.empty() || bypassesProxy(noProxy, host))
        return false;
    std::string rest = setting;
    size_t scheme = rest.find("://");
    if (scheme != std::string::npos) {
        // Only a plain HTTP proxy speaks CONNECT over a socket of ours.
        if (strcasecmp(rest.substr(0, scheme).c_str(), "http") != 0)
            return false;
        rest.erase(0, scheme + 3);
    }
    rest = rest.substr(0, rest.find('/'));
    size_t credentials = rest.rfind('@');
    if (credentials != std::string::npos)
        rest.erase(0, credentials + 1);
    int32_t port = kDefaultProxyPort;
    std::string name = rest;
    size_t colon = rest.rfind(':');
    if (colon != std::string::npos && rest.find(']', colon) == std::string::npos) {
        name = rest.substr(0, colon);
        std::string digits = rest.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        port = std::atoi(digits.c_str());
    }
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name.empty() || port < 1 || port > 65535)
        return false;
    proxy.host = name;
    proxy.port = port;
    return true;
}

bool environmentProxyFor(const std::string& host, int32_t, bool secure, ProxyAddress& proxy)
{
    const char* setting = secure ? environmentValue("https_proxy", "HTTPS_PROXY") : environmentValue("http_proxy", "HTTP_PROXY");
    const char* noProxy = environmentValue("no_proxy", "NO_PROXY");
    return setting && proxyFromSettings(setting, noProxy ? noProxy : "", host, proxy);
}

ProxyAnswer connectThroughProxy(platform::tls::StreamSocket& socket, const ProxyAddress& proxy, const std::string& host, int32_t port,
    int32_t timeoutMilliseconds)
{
    if (!socket.connect(proxy.host, proxy.port))
        return ProxyAnswer::Refused;
    // An IPv6 address names its host in brackets.
    std::string target = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::string request = "CONNECT " + target + ":" + std::to_string(port) + " HTTP/1.1\r\n\r\n";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    size_t sent = 0;
    while (sent < request.size()) {
        int n = socket.write(request.data() + sent, int(request.size() - sent));
        if (n < 0 || std::chrono::steady_clock::now() > deadline)
            return ProxyAnswer::Refused;
        if (n == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        sent += size_t(n);
    }
    // One byte at a time, so that nothing of the server's bytes after the header is taken.
    std::string answer;
    while (answer.size() < kMaxAnswerHeader && answer.find("\r\n\r\n") == std::string::npos) {
        char byte = 0;
        int n = socket.read(&byte, 1);
        if (n < 0 || std::chrono::steady_clock::now() > deadline)
            return ProxyAnswer::Refused;
        if (n == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        answer.push_back(byte);
    }
    if (answer.find("\r\n\r\n") == std::string::npos || answer.size() < 12 || answer.compare(0, 5, "HTTP/") != 0)
        return ProxyAnswer::Refused;
    std::string status = answer.substr(9, 3);
    if (status == "200")
        return ProxyAnswer::Tunnel;
    // Proxies ask for their credentials with 407; some answer 401.
    return status == "401" || status == "407" ? ProxyAnswer::AuthenticationRequired : ProxyAnswer::Refused;
}

} // namespace netconn

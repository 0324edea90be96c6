#include "net/url/RequestHeaderBlock.h"

#include <list>
#include <strings.h>

namespace neturl {

namespace {

// Headers the connection, the cache and the browser own: content may not set them.
const char* const kRefusedRequestHeaders[] = { "Accept-Ranges", "Age", "Allow", "Allowed", "Connection",
    "Content-Length", "Content-Location", "Content-Range", "ETag", "Host", "Last-Modified", "Location", "Max-Forwards",
    "Proxy-Authenticate", "Proxy-Authorization", "Public", "Range", "Retry-After", "Server", "TE", "Trailer",
    "Transfer-Encoding", "Upgrade", "URI", "Vary", "Via", "Warning", "WWW-Authenticate", "Referer", "GET", "POST", "PUT",
    "DELETE", "OPTIONS", "TRACE", "x-glimt-version", "Accept-Charset", "Accept-Encoding", "Date", "Expect",
    "Keep-Alive", "User-Agent", "CONNECT", "Cookie", "HEAD", "Request-Range", "Proxy-Connection", "Origin",
    "If-Modified-Since" };

bool isPrintable(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// The name as the rules read it ('_' as '-'); false when a byte makes it no header name.
bool ruledName(const std::string& name, std::string& out)
{
    out = name;
    for (char& c : out) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == ':')
            return false;
        if (c == '_')
            c = '-';
    }
    return true;
}

} // namespace

size_t RequestHeaderBlock::length() const
{
    // Each line's CR LF travels before it instead of after it: the same count.
    return contentType.size() + lines.size();
}

bool isRefusedRequestHeader(const std::string& name)
{
    if (strncasecmp(name.c_str(), "Sec-", 4) == 0)
        return true;
    for (const char* refused : kRefusedRequestHeaders) {
        if (strcasecmp(name.c_str(), refused) == 0)
            return true;
    }
    return false;
}

RequestHeaderBlock buildRequestHeaders(const std::string& contentType, const std::vector<RequestHeaderPair>& pairs,
    const HeaderNameFilter& filter, bool reportRefusals)
{
    RequestHeaderBlock block;
    auto refuse = [&](const std::string& text) {
        block.refused = true;
        block.refusedText = text;
        return block;
    };
    // New headers go to the front; a repeated name keeps its place and takes the new value.
    std::list<RequestHeaderPair> collected;
    for (const RequestHeaderPair& pair : pairs) {
        if (pair.name.empty() || pair.value.empty())
            continue;
        if (!isPrintable(pair.value)) {
            if (reportRefusals)
                return refuse(pair.value);
            continue;
        }
        std::string name;
        bool allowed = ruledName(pair.name, name) && !(filter ? filter(name) : isRefusedRequestHeader(name));
        if (!allowed) {
            if (reportRefusals)
                return refuse(pair.name);
            continue;
        }
        auto same = collected.begin();
        while (same != collected.end() && strcasecmp(same->name.c_str(), pair.name.c_str()) != 0)
            ++same;
        if (same != collected.end())
            same->value = pair.value;
        else
            collected.push_front(pair);
    }
    if (!contentType.empty()) {
        if (!isPrintable(contentType)) {
            if (reportRefusals)
                return refuse(contentType);
        } else {
            block.contentType = contentType;
            block.contentTypeGiven = true;
        }
    }
    for (const RequestHeaderPair& pair : collected) {
        if (strcasecmp(pair.name.c_str(), "Content-Type") == 0) {
            block.contentType = pair.value;
            block.contentTypeGiven = true;
            continue;
        }
        block.lines += pair.name + ": " + pair.value + "\r\n";
    }
    return block;
}

} // namespace neturl

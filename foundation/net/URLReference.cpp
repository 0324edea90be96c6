/*
 * Resolves a URL reference against a base by cutting both texts into parts, choosing each part
 * from one or the other, and joining the result. Presence flags travel with the parts, so an empty
 * query or fragment survives the round trip. Dots are removed only from paths that the reference
 * contributes to; a base path taken over whole is left as it is.
 */
#include "foundation/net/URLReference.h"

#include <cctype>

namespace foundation {

namespace {

// The five parts of a URL reference (RFC 3986 appendix B); an absent part is told apart from an
// empty one.
struct URLParts {
    std::string scheme;
    bool hasScheme { false };
    std::string authority;
    bool hasAuthority { false };
    std::string path;
    std::string query;
    bool hasQuery { false };
    std::string fragment;
    bool hasFragment { false };
};

// Answers the index of the colon, or 0 for no scheme, which is unambiguous because a scheme needs
// at least one letter. "a+b:c" gives 3, "/a:b" gives 0, and "host:80" gives 4, so such a text
// counts as having a scheme.
size_t schemeLength(const std::string& text)
{
    // The cast matters: isalpha is undefined for a negative char, which bytes above 0x7F can be.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            return i;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

URLParts split(const std::string& text)
{
    URLParts parts;
    size_t at = 0;
    if (size_t length = schemeLength(text)) {
        parts.scheme = text.substr(0, length);
        parts.hasScheme = true;
        at = length + 1;
    }
    // at never exceeds text.size(), even for a text that ends with the scheme's colon, so compare
    // cannot throw here.
    if (text.compare(at, 2, "//") == 0) {
        size_t end = text.find_first_of("/?#", at + 2);
        end = end == std::string::npos ? text.size() : end;
        parts.authority = text.substr(at + 2, end - at - 2);
        parts.hasAuthority = true;
        at = end;
    }
    size_t end = text.find_first_of("?#", at);
    end = end == std::string::npos ? text.size() : end;
    parts.path = text.substr(at, end - at);
    at = end;
    if (at < text.size() && text[at] == '?') {
        // Only '#' ends a query; a further '?' belongs to it.
        end = text.find('#', at);
        end = end == std::string::npos ? text.size() : end;
        parts.query = text.substr(at + 1, end - at - 1);
        parts.hasQuery = true;
        at = end;
    }
    if (at < text.size() && text[at] == '#') {
        parts.fragment = text.substr(at + 1);
        parts.hasFragment = true;
    }
    return parts;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string input)
{
    // Each pass shortens input, so the loop ends. "/a/b/../c" moves "/a" and "/b" to output;
    // "/../c" then becomes "/c" and cuts output back to "/a", giving "/a/c".
    std::string output;
    while (!input.empty()) {
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
            input = input.size() == 3 ? std::string("/") : input.substr(3);
            // With no segment left to drop, output just becomes empty, so "/../x" yields "/x" and
            // cannot climb above the root.
            size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // The search skips a leading slash so that at least one character moves; otherwise
            // next would be 0 and the loop would not advance.
            size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            next = next == std::string::npos ? input.size() : next;
            output.append(input, 0, next);
            input.erase(0, next);
        }
    }
    return output;
}

// RFC 3986 section 5.2.3.
std::string mergePaths(const URLParts& base, const std::string& path)
{
    // Without the added slash the path would run into the authority when composed.
    if (base.hasAuthority && base.path.empty())
        return "/" + path;
    // Everything after the base's last slash is replaced: "/a/b" with "c" gives "/a/c".
    size_t last = base.path.rfind('/');
    return last == std::string::npos ? path : base.path.substr(0, last + 1) + path;
}

// The inverse of split: composing the parts of an unchanged split gives the same text back.
std::string compose(const URLParts& parts)
{
    std::string text;
    if (parts.hasScheme)
        text += parts.scheme + ":";
    if (parts.hasAuthority)
        text += "//" + parts.authority;
    text += parts.path;
    if (parts.hasQuery)
        text += "?" + parts.query;
    if (parts.hasFragment)
        text += "#" + parts.fragment;
    return text;
}

} // namespace

bool isRelativeURLReference(const std::string& reference)
{
    return schemeLength(reference) == 0;
}

std::string resolveURLReference(const std::string& baseText, const std::string& referenceText)
{
    URLParts reference = split(referenceText);
    URLParts base = split(baseText);
    if (reference.hasScheme || !base.hasScheme)
        return referenceText;
    // RFC 3986 section 5.2.2, without a scheme of the reference.
    URLParts target;
    target.scheme = base.scheme;
    target.hasScheme = true;
    if (reference.hasAuthority) {
        target.authority = reference.authority;
        target.hasAuthority = true;
        target.path = removeDotSegments(reference.path);
        target.query = reference.query;
        target.hasQuery = reference.hasQuery;
    } else {
        target.authority = base.authority;
        target.hasAuthority = base.hasAuthority;
        // For a base with path "/p" and query "q", "#f" keeps both, "?z" keeps the path and
        // replaces the query, and a lone "?" replaces it with an empty one.
        if (reference.path.empty()) {
            target.path = base.path;
            target.query = reference.hasQuery ? reference.query : base.query;
            target.hasQuery = reference.hasQuery || base.hasQuery;
        } else {
            target.path = removeDotSegments(reference.path[0] == '/' ? reference.path : mergePaths(base, reference.path));
            target.query = reference.query;
            target.hasQuery = reference.hasQuery;
        }
    }
    // The base's fragment is never inherited, even when the reference has none.
    target.fragment = reference.fragment;
    target.hasFragment = reference.hasFragment;
    return compose(target);
}

} // namespace foundation

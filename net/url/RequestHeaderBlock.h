#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace neturl {

// One header a script attached to a request, as it gave it.
struct RequestHeaderPair {
    std::string name;
    std::string value;
};

// The header lines a script request sends, after the rules of what content may set.
struct RequestHeaderBlock {
    // The body's content type: the request's own, or a "Content-Type" header's, else the form
    // type.
    std::string contentType { "application/x-www-form-urlencoded" };
    // The content type came from the request or from a header.
    bool contentTypeGiven { false };
    // "Name: value" lines, each ended by CR LF, in the order they are sent.
    std::string lines;
    // Set when the refusal below stopped the block: the text the error names (a value or a
    // content type that is not printable ASCII, or a refused name as it was written).
    bool refused { false };
    std::string refusedText;

    // The size of the block as it travels: the content type, then CR LF and each line.
    size_t length() const;
};

// Decides whether content may send a header of the name (its '_' already changed to '-'):
// true when it may not. Replaces the built-in rules when given.
using HeaderNameFilter = std::function<bool(const std::string& name)>;

// Whether the built-in rules refuse the name: the names that the connection, the cache and the
// browser own (Host, Content-Length, Cookie, User-Agent, ...) and every "Sec-" name.
bool isRefusedRequestHeader(const std::string& name);

// Builds the block from the content type (empty for none) and the pairs. Pairs with an empty
// name or value are skipped; a value or content type with a byte outside printable ASCII, and a
// name with a control byte, a blank, ':', or a byte above 126, or a refused name, stop the
// block (refused set) when reportRefusals is set and are skipped otherwise. A name met again
// (any case) replaces the earlier value in its place; headers are sent in the reverse order of
// their first appearance. A "Content-Type" pair sets the content type.
RequestHeaderBlock buildRequestHeaders(const std::string& contentType, const std::vector<RequestHeaderPair>& pairs,
    const HeaderNameFilter& filter, bool reportRefusals);

} // namespace neturl

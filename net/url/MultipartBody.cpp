/*
 * Decides whether a multipart request body is plain enough to be sent without a permission.
 * checkMultipartBody returns true when it is not: it takes the boundary from the content type, has
 * checkFraming test the delimiters, splits the body at them and gives the parts between to
 * partPasses. The order matters, because the split relies on framing that was tested before. In
 * these steps a negative result from a pattern call counts against the body.
 */
#include "net/url/MultipartBody.h"

#include "net/url/Patterns.h"

#include <cstring>
#include <vector>

namespace neturl {

namespace {

// The word is escaped before it becomes a pattern, so it is matched as literal text.
bool containsNoCase(const std::string& text, const char* word)
{
    PatternMatch match;
    std::string escaped;
    patternEscape(word, std::strlen(word), escaped);
    return patternMatch(text.data(), text.size(), escaped, "i", match) > 0;
}

// The boundary parameter of a multipart content type, bare or quoted; false when there is none.
bool findBoundary(const std::string& contentType, std::string& boundary)
{
    static const char bare[] = R"( ; \s* boundary \s* = \s* ( [\'\+\-\.0-9A-Z\_a-z]{1,70} ) ( ; | $ ) )";
    static const char quoted[] = R"( ; \s* boundary \s* = \s* " ( [\ \'\(\)\+\,\-\.\/0-9\:\=\?A-Z\_a-z]{1,70} ) " ( ; | $ ) )";
    PatternMatch match;
    // The bare form cannot match a quoted value, because its character class has no double quote;
    // that value falls through to the second pattern.
    if (patternMatch(contentType.data(), contentType.size(), bare, "ix", match) > 0)
        return patternCapture(match, 1, boundary) > 0;
    // The quoted form may hold spaces but not end with one. The capture is known to be non-empty,
    // so back() is valid.
    if (patternMatch(contentType.data(), contentType.size(), quoted, "ix", match) > 0 && patternCapture(match, 1, boundary) > 0)
        return boundary.back() != ' ';
    return false;
}

enum class Verdict { Clean, Bad };

// Delimiters must start lines, be followed on their line only by the closing "--", and the
// closing delimiter by nothing.
Verdict checkFraming(const char* body, size_t length, const std::string& boundary, const std::string& escaped)
{
    PatternMatch match;
    // Looks for a delimiter in the middle of a line. At the very start of the body the lookbehind
    // has no character to match, so a delimiter there is accepted.
    int rc = patternMatch(body, length, formatPattern(R"( (?<= [^\x0D\x0A] ) -- %s )", escaped), "sx", match);
    if (rc < 0)
        return Verdict::Bad;
    if (rc > 0) {
        // A boundary of dashes alone is also found one byte into a real delimiter, which then
        // starts a line.
        size_t start = match.start;
        bool onlyDashes = boundary.find_first_not_of('-') == std::string::npos;
        // With boundary "-", a closing delimiter is CR LF and five dashes. The match starts at 3,
        // with CR, LF and "-" at 0, 1 and 2, so it is part of a real delimiter and not a fault.
        if (!onlyDashes || start < 3 || body[start - 3] != '\r' || body[start - 2] != '\n' || body[start - 1] != '-')
            return Verdict::Bad;
    }
    rc = patternMatch(body, length, formatPattern(R"( -- %s ( [\ \t]* [^\x0D\x0A\ \t]+ ) )", escaped), "sx", match);
    if (rc < 0)
        return Verdict::Bad;
    if (rc > 0) {
        std::string after;
        patternCapture(match, 1, after);
        // The capture includes leading blanks, so " --" is refused too. A longer word such as
        // "--abcd" for boundary "abc" leaves "d" here and is refused as well.
        if (after != "--")
            return Verdict::Bad;
    }
    rc = patternMatch(body, length, formatPattern(R"( -- %s -- [\ \t]* [^\x0D\x0A\ \t]+ )", escaped), "sx", match);
    return rc == 0 ? Verdict::Clean : Verdict::Bad;
}

// True when the part may be sent without a permission.
bool partPasses(const std::string& part)
{
    // The split has already taken the line end of the delimiter, so a CR LF at the front is the
    // blank line that closes an empty header block.
    if (part.size() >= 2 && part[0] == '\r' && part[1] == '\n')
        return true;
    PatternMatch match;
    // The lazy match stops at the first blank line, or at the end of a part that has headers only.
    // Group 1 keeps the CR LF of the last header.
    if (patternMatch(part.data(), part.size(), R"( ^ ( .+? \x0D\x0A ) ( \x0D\x0A | $ ) )", "sx", match) <= 0)
        return false;
    std::string headers;
    if (patternCapture(match, 1, headers) <= 0)
        return false;
    // A CR or LF on its own is refused, because the steps below know only the pair as a line end
    // and would read two lines as one.
    if (patternMatch(headers.data(), headers.size(), R"( \x0D (?! \x0A) )", "sx", match) != 0)
        return false;
    if (patternMatch(headers.data(), headers.size(), R"( (?<! \x0D) \x0A )", "sx", match) != 0)
        return false;
    std::string unfolded;
    // Joins continuation lines with a space, so that a "filename" on a folded line is seen
    // together with its Content-Disposition.
    if (patternReplaceAll(headers.data(), headers.size(), R"( \x0D\x0A [\ \t]+ )", "sx", " ", unfolded) < 0)
        return false;
    if (patternMatch(unfolded.data(), unfolded.size(), R"( \x0D\x0A [^\:\x0D\x0A]+ \x0D\x0A )", "sx", match) != 0)
        return false;
    std::vector<std::string> lines;
    if (patternSplit(unfolded.data(), unfolded.size(), R"(\x0D\x0A)", "s", lines) < 0)
        return false;
    for (const std::string& line : lines) {
        // The word is refused anywhere in a header line, which rules out a nested multipart body.
        if (containsNoCase(line, "multipart"))
            return false;
        int rc = patternMatch(line.data(), line.size(), R"( ^ \s* Content-Disposition \s* : \s* ( .* ) )", "ix", match);
        if (rc < 0)
            return false;
        std::string value;
        // A file name marks the part as a file upload, which needs a permission.
        if (rc > 0 && patternCapture(match, 1, value) > 0 && containsNoCase(value, "filename"))
            return false;
    }
    return true;
}

} // namespace

bool checkMultipartBody(const char* contentType, const char* body, size_t length)
{
    // Tested before the pointers, so a null body of length 0 gives false, not true.
    if (length == 0)
        return false;
    if (!contentType || !body || !*contentType)
        return true;
    std::string type(contentType);
    PatternMatch match;
    int rc = patternMatch(type.data(), type.size(), "multipart", "i", match);
    if (rc < 0)
        return true;
    // A content type that does not mention multipart has no parts to check.
    if (rc == 0)
        return false;
    std::string boundary;
    if (!findBoundary(type, boundary))
        return true;
    std::string escaped;
    patternEscape(boundary.data(), boundary.size(), escaped);
    if (checkFraming(body, length, boundary, escaped) == Verdict::Bad)
        return true;
    std::vector<std::string> pieces;
    int count = patternSplit(body, length,
        formatPattern(R"( ( \x0D\x0A )? -- %s ( -- )? [\ \t]* ( \x0D\x0A )? )", escaped), "sx", pieces);
    if (count < 0)
        return true;
    // The pieces before the first and after the last delimiter are not parts. Writing i + 1 <
    // size() instead of i < size() - 1 avoids a wrap when pieces is empty.
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        if (!partPasses(pieces[i]))
            return true;
    }
    return false;
}

} // namespace neturl

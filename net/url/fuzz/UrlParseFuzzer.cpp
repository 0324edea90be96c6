// Parses, joins and classifies URL text: no input may crash, and every record's pieces must
// lie within bounds the callers rely on.
#include "net/url/UrlFunctions.h"
#include "net/url/UrlResolution.h"
#include "net/url/security/IPAddress.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t split = text.find('\n');
    std::string reference = split == std::string::npos ? text : text.substr(split + 1);
    std::string baseText = split == std::string::npos ? "http://h/a/b" : text.substr(0, split);

    neturl::UrlResolution base(baseText);
    neturl::UrlResolution joined(reference, &base, true);
    neturl::UrlResolution path;
    path.setFromPath(text, 1, split != std::string::npos);
    neturl::UrlResolution root;
    neturl::getServerRootURL(joined, root);

    std::string out;
    neturl::removeDotSegments(text, out);
    neturl::canonicalFileURL(text, out);
    neturl::stripDefaultPort(text, out);
    neturl::hasDotDotSegment(text, true);
    neturl::hasDotDotSegment(text, false);
    neturl::isScriptLikeURL(text);
    neturl::urlsDiffer(baseText, reference);
    neturl::fileURLToPath(nullptr, text, out, true, true);

    neturl::IPAddress address;
    if (address.parse(text, !text.empty() && text[0] == '[')) {
        // The canonical text parses back to the same address.
        neturl::IPAddress again;
        std::string printed = address.toString();
        if (!again.parse(printed, printed[0] == '[') || again.toString() != printed)
            std::abort();
    }
    return 0;
}

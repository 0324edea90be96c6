// Parses policy documents as HTTP and as socket policy files and asks them for grants; the first
// byte chooses the file's kind and the port it came from.
#include "net/url/security/PolicyFile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    neturl::MetaPolicySlot slot;
    neturl::PolicyFile file;
    file.kind = neturl::PolicyKind(data[0] % 5);
    file.isMaster = data[0] & 8;
    file.plainSocket = data[0] & 16;
    file.port = (data[0] & 32) ? 843 : 4000;
    file.metaPolicy = &slot;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    neturl::PolicyFile::looksLikePolicy(text);
    if (file.parse(text)) {
        file.matches(neturl::PolicyFile::Access, "a.example.com", true, {}, file.isSocket() ? 4500 : -1);
        file.matches(neturl::PolicyFile::Headers, "a.example.com", false, { "X-Foo" }, -1);
    }
    return 0;
}

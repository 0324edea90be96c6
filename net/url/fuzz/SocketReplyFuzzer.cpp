// Feeds a socket policy server's reply in chunks (each chunk's length is the next input byte)
// and parses whatever document ends it.
#include "net/url/security/PolicyFile.h"
#include "net/url/security/SocketPolicy.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    neturl::SocketPolicyReader reader;
    size_t i = 0;
    while (i < size && reader.state() == neturl::SocketPolicyReader::State::Reading) {
        size_t chunk = data[i++] % 64 + 1;
        if (chunk > size - i)
            chunk = size - i;
        reader.append(reinterpret_cast<const char*>(data + i), chunk);
        i += chunk;
    }
    if (reader.close() == neturl::SocketPolicyReader::State::Terminated) {
        neturl::PolicyFile file;
        file.kind = neturl::PolicyKind::Socket;
        file.port = 843;
        file.plainSocket = true;
        if (file.parse(reader.text()))
            file.matches(neturl::PolicyFile::Access, "a.example", true, {}, 9000);
    }
    return 0;
}

#pragma once

// Needs GLIMT_TEST_PYTHON and GLIMT_PLAYER_TEST_DIR, which the player's tests define.

#include "host_ios/net/tests/PeerProcess.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace player::testing {

// The loopback HTTP server of the URL tests (tests/loader_http_server.py, one per suite),
// serving a new folder made from the mkdtemp pattern; null (the folder kept, to be removed by
// stopTestHTTPServer) when python3 or its Pillow is missing.
inline PeerProcess* startTestHTTPServer(const char* folderPattern, std::string*& folder)
{
    std::string pattern = folderPattern;
    folder = new std::string(mkdtemp(pattern.data()) ? pattern : std::string());
    if (folder->empty())
        return nullptr;
    auto* server = new PeerProcess(
        { GLIMT_TEST_PYTHON, std::string(GLIMT_PLAYER_TEST_DIR) + "/loader_http_server.py", *folder }, "PORT ");
    if (server->port() > 0)
        return server;
    delete server;
    return nullptr;
}

inline void stopTestHTTPServer(PeerProcess*& server, std::string*& folder)
{
    delete server;
    server = nullptr;
    if (folder && !folder->empty())
        std::filesystem::remove_all(*folder);
    delete folder;
    folder = nullptr;
}

} // namespace player::testing

// One member of a group in a process of its own: the group-across-processes test
// (group_processes.py) runs several on the loopback interface, where they find each other by
// the group's IP multicast announcements, post and replicate objects over their flows.
//
//   net_peer_group_member PORT
//       joins the serverless group whose specifier allows posting and object replication and
//       announces members on 239.255.82.11:PORT (the same specifier in every process). Prints
//       "member PEERID UDPPORT" and "specifier TEXT HASHEDPREFIXLENGTH", then one line per event:
//       "joined", "neighbor PEERID", "posted HEX" (a post received), "request INDEX" (a
//       neighbour asked for an object this member has: it is answered with the bytes
//       "object INDEX"), "fetched INDEX HEX" (an object received).
//       Reads commands, one a line: "post HEX", "have FIRST LAST", "want FIRST LAST", "quit".
// Exit status 0 after "quit", 1 when the connection or the join fails or two minutes pass, 2 on
// bad arguments.

#include "../FakeTransport.h"

#include "gc/GCHeap.h"
#include "net/peer/adapter/NetGroupHandle.h"
#include "net/peer/groups/GroupSpecifier.h"
#include "net/peer/groups/GroupSpecifierBuilder.h"
#include "net/peer/tests/PeerTestSupport.h"

#include <net/if.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace peer;

namespace {

constexpr const char* kGroupAddress = "239.255.82.11";
constexpr auto kLifetime = std::chrono::minutes(2);

std::string specifierFor(uint16_t port, uint32_t* hashedPrefixLength)
{
    GroupSpecifierBuilder builder("members in processes of their own", 18);
    builder.setFlag(GroupSpecifierBuilder::Flag::Posting, true);
    builder.setFlag(GroupSpecifierBuilder::Flag::ObjectReplication, true);
    builder.setFlag(GroupSpecifierBuilder::Flag::IPMulticastMemberUpdates, true);
    GroupspecPort groupPort;
    groupPort.present = true;
    groupPort.truthy = true;
    groupPort.number = port;
    if (builder.addIPMulticastAddress(kGroupAddress, groupPort, nullptr) != GroupspecTextError::None)
        return {};
    std::string specifier = builder.withAuthorizations();
    GroupSpecifier parsed;
    if (!parseGroupSpecifier(specifier.c_str(), &parsed))
        return {};
    *hashedPrefixLength = parsed.hashedPrefixLength();
    return specifier;
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The events the adapter queued since the last call, taken out from under the transport's lock
// so that answering them (which waits for the protocol thread) never holds it.
std::vector<AdapterEventRecord> newEvents(testing::FakeTransport& transport, size_t& seen)
{
    std::vector<AdapterEventRecord> taken;
    transport.waitFor([&] {
        for (; seen < transport.events.size(); ++seen)
            taken.push_back(*transport.events[seen]);
        return true;
    }, 0);
    return taken;
}

// One command line; false for "quit".
bool obey(const std::string& line, testing::RunningAdapter& member, NetGroupHandle* handle)
{
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "quit")
        return false;
    if (verb == "post") {
        std::string hex;
        words >> hex;
        member.adapter.postToGroup(handle, testing::fromHex(hex));
        return true;
    }
    double first = 0;
    double last = 0;
    words >> first >> last;
    if (verb == "have")
        member.adapter.updateHaveObjects(handle, first, last, true);
    else if (verb == "want")
        member.adapter.updateWantObjects(handle, first, last, true);
    return true;
}

int run(uint16_t port)
{
    uint32_t prefixLength = 0;
    std::string specifier = specifierFor(port, &prefixLength);
    testing::RunningAdapter member;
    if (specifier.empty() || member.connectResult != 1)
        return 1;
    say("member " + member.adapter.nearId() + " " + std::to_string(member.adapter.localPort(AF_INET)));
    say("specifier " + specifier + " " + std::to_string(prefixLength));
    member.adapter.setMulticastInterface(if_nametoindex("lo"));
    int owner = 0;
    NetGroupHandle* handle = member.adapter.connectGroup(specifier, &owner);
    if (!handle)
        return 1;
    size_t seen = 0;
    std::string pending;
    auto end = std::chrono::steady_clock::now() + kLifetime;
    while (std::chrono::steady_clock::now() < end) {
        for (const AdapterEventRecord& event : newEvents(member.transport, seen)) {
            if (event.code == "NetGroup.Connect.Success") {
                say("joined");
            } else if (event.code == "NetGroup.Connect.Failed") {
                say("failed");
                return 1;
            } else if (event.code == "NetGroup.Neighbor.Connect") {
                say("neighbor " + event.firstText);
            } else if (event.code == "NetGroup.Posting.Notify") {
                say("posted " + testing::toHex(event.data.data(), event.data.size()));
            } else if (event.code == "NetGroup.Replication.Request") {
                say("request " + std::to_string(event.index));
                std::string text = "object " + std::to_string(event.index);
                member.adapter.writeRequestedObject(handle, int32_t(event.requestId), std::vector<uint8_t>(text.begin(), text.end()));
            } else if (event.code == "NetGroup.Replication.Fetch.Result") {
                say("fetched " + std::to_string(event.index) + " " + testing::toHex(event.data.data(), event.data.size()));
            }
        }
        pollfd input { STDIN_FILENO, POLLIN, 0 };
        if (::poll(&input, 1, 20) <= 0)
            continue;
        char buffer[512];
        ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, size_t(got));
        for (size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            if (!obey(line, member, handle)) {
                member.adapter.closeGroup(handle);
                return 0;
            }
        }
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    grumel::GCHeap::init();
    char* end = nullptr;
    long port = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 2 || !end || *end || port < 1024 || port > 65535) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    return run(uint16_t(port));
}

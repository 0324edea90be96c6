/*
 * Lets legacy players talk over local connections inside one test process. A movie attaches its
 * host to its player; the host answers sandbox and domain questions and opens areas over one of
 * two blocks, global or per user. Movies built on the same blocks therefore share memory, clock
 * and lock depth. Calls that reach a connection object end in hearLocalCall, which appends to one
 * list common to the whole program, and nothing here empties that list between tests. Blocks are
 * held by address and must outlive the movies.
 */
#pragma once

// Local connections of legacy players over a block of the test's: the area, with a clock the
// test sets, the host whose sandbox the test chooses, and a movie whose LocalConnection objects
// record what they hear. The tests and the fuzz target share them.

#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/LocalConnection.h"
#include "legacy/tests/LegacyTestPlayer.h"

#include <memory>
#include <string>
#include <vector>

namespace legacytest {

using netconn::LocalConnectionArea;

// What the listening and sending objects heard, one line per call.
inline std::vector<std::string> g_localHeard;
// What allowDomain and allowInsecureDomain answer.
inline bool g_allowAnswer = true;

// The values index kHeardNames, so both must keep the same order.
enum LocalTestMethod : int64_t { kHello = 0, kOnStatus = 1, kAllowDomain = 2, kAllowInsecureDomain = 3 };
inline const char* const kHeardNames[] = { "hello", "onStatus", "allowDomain", "allowInsecureDomain" };

// Builds one line from the method's name and its arguments. An object argument gives its "level"
// for onStatus or its "x" for the other methods, in braces; without that member the argument's own
// text is used. A hello with the text hi and an object whose x is 5 is recorded as "hello hi {5}".
inline void hearLocalCall(NativeCallInfo& call)
{
    std::string line = kHeardNames[call.methodId];
    for (int32_t i = 0; i < call.argc; ++i) {
        ScriptObject* object = call.args[i].getObject();
        ScriptAtom member;
        const char* name = call.methodId == kOnStatus ? "level" : "x";
        if (object && call.player->getMemberByName(object, name, &member))
            line += " {" + textOfValue(call.player, member) + "}";
        else
            line += " " + textOfValue(call.player, call.args[i]);
    }
    g_localHeard.push_back(line);
    // Only the permission methods answer; the others leave the result as it came.
    if (call.methodId == kAllowDomain || call.methodId == kAllowInsecureDomain)
        call.result.initBoolean(g_allowAnswer);
}

// One block both players' areas reach, with the clock and lock depth they share.
struct LocalTestBlock {
    std::vector<uint8_t> memory = std::vector<uint8_t>(LocalConnectionArea::kBlockSize);
    int opened { 0 };
    uint32_t now { 1000 };
    uint32_t lockTicks { 0 };
    int depth { 0 };
};

class LocalTestArea final : public LocalConnectionArea {
public:
    explicit LocalTestArea(LocalTestBlock& block)
        : m_block(block)
    {
        // The count rises at each opening, so only the first area on a block passes true.
        if (acceptBlock(block.memory.data(), block.opened++ == 0))
            setBlock(block.memory.data());
    }
    int lock() override
    {
        if (!hasBlock())
            return 0;
        // Only the outermost lock takes the time. Locked at 1000 and again at 1500, the depth is 2
        // and lockTime() still says 1000. The depth belongs to the block, so a second player's
        // lock nests instead of waiting.
        if (m_block.depth == 0)
            m_block.lockTicks = m_block.now;
        return ++m_block.depth;
    }
    // An unlock without a lock stays at 0, so the depth cannot go negative.
    int unlock() override { return m_block.depth > 0 ? --m_block.depth : 0; }
    uint32_t lockTime() const override { return m_block.lockTicks; }

private:
    LocalTestBlock& m_block;
};

class LocalTestHost final : public LocalConnectionHost {
public:
    LocalTestHost(LocalTestBlock& global, LocalTestBlock& perUser)
        : m_blocks { &global, &perUser }
    {
        sandbox.url = "http://www.a.com/movie.zkt";
        sandbox.domain = "a.com";
        sandbox.exactDomainText = "www.a.com";
        sandbox.exactDomain = false;
        sandbox.secure = false;
        sandbox.contentVersion = 10;
    }
    // Every connection object of the movie gets the same sandbox; a test changes the public field
    // to play another one.
    bool sandboxOf(ScriptObject&, LocalSandbox* out) override
    {
        *out = sandbox;
        return true;
    }
    bool networkingDisabled() const override { return disabled; }
    // The host of the URL; its last two labels unless exact.
    std::string domainOfURL(const std::string& url, bool exact) const override
    {
        size_t start = url.find("://");
        std::string host = url.substr(start == std::string::npos ? 0 : start + 3);
        host = host.substr(0, host.find_first_of("/:"));
        if (exact)
            return host;
        size_t last = host.rfind('.');
        // A dot at position 0 is ruled out first, because last - 1 would wrap round and search the
        // whole text. A host with fewer than two dots is returned whole.
        size_t before = last == std::string::npos || last == 0 ? std::string::npos : host.rfind('.', last - 1);
        return before == std::string::npos ? host : host.substr(before + 1);
    }
    std::unique_ptr<LocalConnectionArea> openArea(bool perUser) override
    {
        return std::make_unique<LocalTestArea>(*m_blocks[perUser ? 1 : 0]);
    }
    void offerLocalTrust(const LocalTrustRequest& request) override { trusts.push_back(request); }

    LocalSandbox sandbox;
    bool disabled { false };
    std::vector<LocalTrustRequest> trusts;

private:
    LocalTestBlock* m_blocks[2];
};

// One movie: its player, host and the LocalConnection objects it makes.
struct LocalTestMovie {
    LocalTestMovie(LocalTestBlock& global, LocalTestBlock& perUser)
        : host(global, perUser)
    {
        player.setLocalConnectionHost(&host);
    }
    // The player holds a plain pointer to the host, and the host member is destroyed before the
    // player, so it is detached first.
    ~LocalTestMovie() { player.setLocalConnectionHost(nullptr); }

    ScriptObject* connection()
    {
        ScriptObject* object = player.newScriptObject(0);
        player.invoke(localConnectionNatives, 6, player.object(object), {}, true);
        player.addNativeFunction(object, "hello", hearLocalCall, kHello);
        player.addNativeFunction(object, "onStatus", hearLocalCall, kOnStatus);
        return object;
    }
    // Kept apart from connection() so that a test can also have an object without permission
    // handlers.
    void allowDomains(ScriptObject* object)
    {
        player.addNativeFunction(object, "allowDomain", hearLocalCall, kAllowDomain);
        player.addNativeFunction(object, "allowInsecureDomain", hearLocalCall, kAllowInsecureDomain);
    }
    bool connect(ScriptObject* object, const ScriptAtom& name)
    {
        return player.invoke(localConnectionNatives, 0, player.object(object), { name }).isTrue();
    }
    bool connect(ScriptObject* object, const char* name) { return connect(object, player.string(name)); }
    bool send(ScriptObject* object, std::vector<ScriptAtom> args)
    {
        return player.invoke(localConnectionNatives, 1, player.object(object), std::move(args)).isTrue();
    }
    bool close(ScriptObject* object) { return player.invoke(localConnectionNatives, 2, player.object(object)).isTrue(); }

    TestPlayer player;
    LocalTestHost host;
};

} // namespace legacytest

#pragma once

// Local connections of legacy LocalConnection objects: movies call each other's methods through
// the shared area of net/connections/local. A manager is one player's side of one area (the
// global or the per-user one): its listening objects, its queue of messages waiting for the
// area's single slot, and the pump the player's frame runs, which takes this player's messages
// out of the slot, checks that the listening object allows the sender and calls the named
// method, then writes the next waiting message and tells the sender's "onStatus" the outcome.
// Everything runs on the player's thread.

#include "legacy/core/ScriptAtom.h"
#include "net/connections/local/LocalConnectionArea.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace legacy {

class CorePlayer;
class ScriptObject;
class ScriptObjectHandle;

// The sandbox of the code behind an object as local connections see it.
struct LocalSandbox {
    // 0 remote, 1 localWithFile, 2 localWithNetwork, 3 localTrusted, 4 runtime, 5 application.
    int sandboxType { 0 };
    std::string url;
    bool exactDomain { true };
    // The URL begins with "https:".
    bool secure { true };
    int contentVersion { 0 };
    // The local connection domain in its superdomain and exact forms: the permission settings'
    // domain, "localhost" for a file, else the URL's domain; empty when there is none.
    std::string domain;
    std::string exactDomainText;
    // The movie's URL as a local path (localWithFile movies).
    std::string localPath;
};

// What the permission check asks the player's local-trust prompt to offer.
struct LocalTrustRequest {
    bool set { false };
    std::string localMovie;
    std::string remote;
    bool localIsReceiver { false };
    int localContentVersion { 0 };
    int remoteContentVersion { 0 };
};

// The player's side of local connections: the sandbox of an object's code, the networking
// mode, the areas and the local-trust prompt.
class LocalConnectionHost {
public:
    virtual ~LocalConnectionHost() = default;
    // False when the object's code has no security context (the defaults stand then).
    virtual bool sandboxOf(ScriptObject& object, LocalSandbox* sandbox) = 0;
    // Networking mode "none": connect and send fail.
    virtual bool networkingDisabled() const = 0;
    // The domain of a URL, the exact host or the superdomain form.
    virtual std::string domainOfURL(const std::string& url, bool exact) const = 0;
    // The global or the per-user area; one without a block makes every operation fail.
    virtual std::unique_ptr<netconn::LocalConnectionArea> openArea(bool perUser) = 0;
    virtual void offerLocalTrust(const LocalTrustRequest& request) { (void)request; }
};

// The header of a received message.
struct LocalConnectionMessageInfo {
    std::string domain;
    std::string method;
    // 6 to 9: how much of the sender's sandbox the header carries.
    int format { 6 };
    bool senderExact { false };
    bool senderSecure { true };
    int senderSandboxType { 1 };
    int senderContentVersion { 0 };
    std::string senderPath;
    int extra { 0 };
};

// Reads a message's header; on success the arguments begin at *argumentsAt.
bool readLocalConnectionHeader(const uint8_t* bytes, size_t length, CorePlayer* player,
    LocalConnectionMessageInfo* info, int32_t* argumentsAt);

// Method names a sender may not call, and a receiver never runs, in any letter case.
bool isReservedLocalConnectionMethod(const std::string& method);

// Whether the listening object accepts a message, by its allowDomain or allowInsecureDomain and
// the two sandboxes; a refusal between a local file and remote content fills the trust request.
bool localConnectionAllows(CorePlayer& player, LocalConnectionHost& host, ScriptObject& listener,
    const LocalSandbox& receiver, LocalConnectionMessageInfo& message, LocalTrustRequest* trust);

class LocalConnectionManager {
public:
    LocalConnectionManager(CorePlayer& player, LocalConnectionHost& host, bool perUser);
    // The listeners' names leave the table; waiting messages go unreported.
    ~LocalConnectionManager();
    LocalConnectionManager(const LocalConnectionManager&) = delete;
    LocalConnectionManager& operator=(const LocalConnectionManager&) = delete;

    bool hasArea() const { return m_area && m_area->hasBlock(); }
    netconn::LocalConnectionArea* area() const { return m_area.get(); }

    // Registers the object under the full name; false when it already listens, the name is
    // taken in its sandbox class, or there is no area.
    bool connectListener(ScriptObject& object, const std::string& name, int sandboxType);
    // The object stops listening; false when it did not listen or the area cannot be reached.
    bool disconnectObject(ScriptObject& object);
    bool isListening(const ScriptObject& object) const;
    // The protocol version of the target's listener visible to the sender's kind, 0 when none.
    int queryListenerVersion(const std::string& target, int senderKind);
    // Queues a finished message; false when it is longer than the slot or there is no area.
    bool enqueueSend(ScriptObject& sender, const uint8_t* bytes, size_t length, int listenerVersion,
        const LocalSandbox& senderSandbox);
    size_t pendingSends() const { return m_pending.size(); }

    // The player's idle step: dead listeners leave, a stale message expires, a message for one of
    // this player's listeners is taken and delivered, and one waiting message is written.
    void pump();
    void purgeDeadListeners();

private:
    struct Listener {
        ScriptObjectHandle* handle;
        std::string name;
        int sandboxType;
    };
    struct PendingSend {
        ScriptObjectHandle* sender;
        std::vector<uint8_t> data;
        int listenerVersion;
        int senderContentVersion;
        int senderSandboxType;
    };

    ScriptObject* objectOf(ScriptObjectHandle* handle) const;
    void deliver(ScriptObjectHandle* listener, const std::vector<uint8_t>& message, LocalTrustRequest* trust);
    void processPendingSend();
    void reportStatus(ScriptObjectHandle* sender, bool success);

    CorePlayer& m_player;
    LocalConnectionHost& m_host;
    std::unique_ptr<netconn::LocalConnectionArea> m_area;
    // Newest first.
    std::vector<Listener> m_listeners;
    std::deque<PendingSend> m_pending;
};

} // namespace legacy

/*
 * Registers script objects as named listeners in an area shared with other players, queues
 * messages to such names and runs the messages that arrive. LocalConnectionManager::pump drives
 * both directions: under the area's lock it takes at most one message for a listener of this
 * player, then releases the lock, delivers the message and tries to write the oldest pending send.
 * Delivery reads the header, asks localConnectionAllows and calls the named method with the
 * remaining AMF0 values. Listeners and senders are kept as handles and resolved at each use,
 * because script can clear the objects in between.
 */
#include "legacy/runtime/LocalConnection.h"

#include "foundation/text/TextUtils.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/Amf0Writer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace legacy {

namespace {

using netconn::LocalAreaLock;
using netconn::LocalConnectionArea;

bool sameTextIgnoringCase(const std::string& a, const std::string& b)
{
    return foundation::stringEqualsNoCase(a.c_str(), b.c_str());
}

constexpr uint8_t kAmf0Number = 0;
constexpr uint8_t kAmf0Boolean = 1;
constexpr uint8_t kAmf0String = 2;
constexpr uint8_t kAmf0LongString = 12;

// One header value read from a message; the marker, or 0xFF when the bytes ran out.
struct HeaderReader {
    Amf0Writer reader;
    CorePlayer* player;
    ScriptAtom value;

    // Returns 0xFF after an overrun, which matches none of the markers callers test for, so a cut
    // header fails at the next type check.
    uint8_t next()
    {
        value = ScriptAtom();
        uint8_t marker = reader.readAtom(&value, false);
        return reader.overrun() ? 0xFF : marker;
    }
    static bool isString(uint8_t marker) { return marker == kAmf0String || marker == kAmf0LongString; }
    std::string text() { return textOfValue(player, value); }
    // A number the sender wrote: only whole values in the range are taken.
    bool wholeNumber(double low, double high, int* out)
    {
        double x = player->toNumber(value);
        // All tests come before the cast, because converting a double outside int's range is
        // undefined. For the range 0 to 5, 3.0 passes while 2.5, 6 and NaN are refused.
        if (!std::isfinite(x) || x != std::floor(x) || x < low || x > high)
            return false;
        *out = static_cast<int>(x);
        return true;
    }
};

} // namespace

// Letter case is ignored, so "ONSTATUS" is as reserved as "onStatus".
bool isReservedLocalConnectionMethod(const std::string& method)
{
    static const char* const kReserved[] = { "connect", "send", "close", "domain", "allowDomain",
        "allowInsecureDomain", "onStatus" };
    for (const char* reserved : kReserved) {
        if (sameTextIgnoringCase(method, reserved))
            return true;
    }
    return false;
}

// No field states the format; it follows from the types of the values after the two leading
// strings. A string there is the method (6), and two booleans then a string make 7. Two booleans,
// a sandbox type and a content version make 8, or 9 when a number stands before the method. On
// false, info may be partly filled and must not be used.
bool readLocalConnectionHeader(const uint8_t* bytes, size_t length, CorePlayer* player,
    LocalConnectionMessageInfo* info, int32_t* argumentsAt)
{
    HeaderReader header { Amf0Writer(bytes, static_cast<int32_t>(length), player, false), player, ScriptAtom() };
    // The checks run left to right, so the first string is passed over and header.value is left
    // holding the second, the domain.
    if (!HeaderReader::isString(header.next()) || !HeaderReader::isString(header.next()))
        return false;
    info->domain = header.text();
    uint8_t marker = header.next();
    if (HeaderReader::isString(marker)) {
        info->format = 6;
        info->method = header.text();
        *argumentsAt = header.reader.buffer().position();
        return true;
    }
    if (marker != kAmf0Boolean)
        return false;
    info->senderExact = player->toBoolean(header.value);
    if (header.next() != kAmf0Boolean)
        return false;
    info->senderSecure = player->toBoolean(header.value);
    marker = header.next();
    if (HeaderReader::isString(marker)) {
        info->format = 7;
        info->method = header.text();
        *argumentsAt = header.reader.buffer().position();
        return true;
    }
    // The sandbox type is the sender's word alone: nothing in the domain's text raises it.
    if (marker != kAmf0Number || !header.wholeNumber(0, 5, &info->senderSandboxType))
        return false;
    info->format = 8;
    if (header.next() != kAmf0Number || !header.wholeNumber(0, 255, &info->senderContentVersion))
        return false;
    // The path is in the message only for sandbox type 1. Reading it for another type would take
    // the method name, or the extra number, in its place.
    if (info->senderSandboxType == 1) {
        if (!HeaderReader::isString(header.next()))
            return false;
        info->senderPath = header.text();
    }
    // A string here is already the method and the format stays 8; a number is the extra value of
    // format 9, and the method must follow it.
    marker = header.next();
    if (!HeaderReader::isString(marker)) {
        if (marker != kAmf0Number || !header.wholeNumber(-2147483648.0, 2147483647.0, &info->extra))
            return false;
        info->format = 9;
        if (!HeaderReader::isString(header.next()))
            return false;
    }
    info->method = header.text();
    *argumentsAt = header.reader.buffer().position();
    return true;
}

// Decides whether a message may run on the listener. A function on the listener named by ask is
// consulted first; without one, sandbox types and domains are compared. It can rewrite
// message.domain, and can fill trust while still returning false. It may run script, so the caller
// must resolve the listener again afterwards.
bool localConnectionAllows(CorePlayer& player, LocalConnectionHost& host, ScriptObject& listener,
    const LocalSandbox& receiver, LocalConnectionMessageInfo& message, LocalTrustRequest* trust)
{
    // Which method decides: allowDomain, or allowInsecureDomain for a plain sender reaching an https
    // receiver of exact-domain content.
    const char* ask = "allowDomain";
    bool insecure = false;
    bool exact = false;
    if (!message.senderExact && !receiver.exactDomain) {
        // Format 6 and "localhost" keep the domain as it was sent; from format 7 on, the host
        // works it out again from a URL built around it.
        if (message.domain != "localhost" && message.format >= 7)
            message.domain = host.domainOfURL("http://" + message.domain, false);
    } else {
        // One side asking for exact domains is enough to make the comparison exact for both.
        exact = true;
        bool plainReceiver = !receiver.secure;
        // A receiver below content version 8 counts a "localhost" sender as secure; from version 8
        // on, only the senderSecure flag does.
        bool trustedSender = message.senderSecure || (receiver.contentVersion < 8 && message.domain == "localhost");
        if (!plainReceiver && !trustedSender) {
            insecure = true;
            if (receiver.exactDomain)
                ask = "allowInsecureDomain";
        }
    }

    int s = message.senderSandboxType;
    int r = receiver.sandboxType;
    ScriptAtom method;
    // A member of that name that is not a function counts as absent, and the default rule below
    // decides.
    bool exists = player.getMemberByName(&listener, ask, &method) && method.getObject()
        && method.getObject()->isFunction();
    if (exists) {
        ScriptAtom domain;
        domain.initString(&player, message.domain.c_str(), player.calcContentVersion());
        player.operandStack().push(domain);
        ScriptAtom answer = player.callMethodForResult(&listener, player.intern(ask), 1);
        // The script just called may have cleared the listener, so that is tested before its
        // answer counts.
        if (listener.isCleared() || !player.toBoolean(answer))
            return false;
        // Formats 6 and 7 carry no sandbox type, so for them the listener's answer is final.
        if (message.format < 8)
            return true;
        // Types 1 and 2 never reach each other, even when the listener agreed.
        if ((s == 1 && r == 2) || (s == 2 && r == 1))
            return false;
        // Between types 0 and 1 the listener's yes is not enough: this message is refused, and the
        // trust request is filled for pump to hand to the host. The two cases mirror each other,
        // with the path or URL taken from the type 1 side and the domain from the type 0 side.
        if (s == 1 && r == 0) {
            *trust = { true, message.senderPath, host.domainOfURL(receiver.url, true), false,
                message.senderContentVersion, receiver.contentVersion };
            return false;
        }
        if (s == 0 && r == 1) {
            *trust = { true, receiver.url, message.domain, true, receiver.contentVersion,
                message.senderContentVersion };
            return false;
        }
        return true;
    }

    if (message.domain == "localhost" || message.format >= 8) {
        if (insecure || message.format < 8)
            return message.format < 8;
    } else {
        // With no sandbox type in the message, a sender from a named domain is compared as type 0.
        s = 0;
        if (insecure)
            return false;
    }
    // Format 6 has no flag for an exact domain, so it cannot meet an exact comparison.
    if (exact && message.format == 6)
        return false;
    // A sender's claim to be trusted content is its own word: it meets the same rule as any other.
    if (s != r)
        return false;
    // Equal types other than 0 pass without a look at the domains; only type 0 goes on to compare
    // them.
    if (s != 0)
        return true;
    return sameTextIgnoringCase(message.domain, exact ? receiver.exactDomainText : receiver.domain);
}

// The host may give no area. m_area is then null, and the methods that use it test for that first.
LocalConnectionManager::LocalConnectionManager(CorePlayer& player, LocalConnectionHost& host, bool perUser)
    : m_player(player)
    , m_host(host)
    , m_area(host.openArea(perUser))
{
}

LocalConnectionManager::~LocalConnectionManager()
{
    if (m_area) {
        // The names are taken out of the shared area as well, so that they do not outlive this
        // player's listeners.
        LocalAreaLock lock(*m_area);
        if (lock.taken()) {
            for (const Listener& listener : m_listeners)
                m_area->removeListener(listener.name, listener.sandboxType);
        }
    }
    m_listeners.clear();
    m_pending.clear();
}

// Gives null for a null handle, an object that is gone and one that is cleared, so callers need a
// single test.
ScriptObject* LocalConnectionManager::objectOf(ScriptObjectHandle* handle) const
{
    ScriptObject* object = handle ? handle->resolve(ScriptObjectHandle::Check::Skip) : nullptr;
    return object && !object->isCleared() ? object : nullptr;
}

bool LocalConnectionManager::isListening(const ScriptObject& object) const
{
    return std::any_of(m_listeners.begin(), m_listeners.end(),
        [&](const Listener& listener) { return objectOf(listener.handle) == &object; });
}

bool LocalConnectionManager::connectListener(ScriptObject& object, const std::string& name, int sandboxType)
{
    // An object holds at most one name: a second connect fails until disconnectObject has removed
    // the first.
    if (isListening(object) || !m_area)
        return false;
    // Without an area nothing can be registered, and a connect that registered nothing has failed.
    LocalAreaLock lock(*m_area);
    if (!lock.taken())
        return false;
    if (!m_area->addListener(name, sandboxType, sandboxType, '3')) {
        // A name held by one of this player's dead listeners becomes free once they are gone.
        purgeDeadListeners();
        if (!m_area->addListener(name, sandboxType, sandboxType, '3'))
            return false;
    }
    // Newest first; pump takes the first listener whose name matches.
    m_listeners.insert(m_listeners.begin(), Listener { object.getHandle(), name, sandboxType });
    return true;
}

bool LocalConnectionManager::disconnectObject(ScriptObject& object)
{
    auto found = std::find_if(m_listeners.begin(), m_listeners.end(),
        [&](const Listener& listener) { return objectOf(listener.handle) == &object; });
    if (found == m_listeners.end())
        return false;
    // Moved out before the erase, which destroys the element while its name is still needed for
    // the area.
    Listener listener = std::move(*found);
    m_listeners.erase(found);
    if (!m_area)
        return false;
    LocalAreaLock lock(*m_area);
    return lock.taken() && m_area->removeListener(listener.name, listener.sandboxType);
}

int LocalConnectionManager::queryListenerVersion(const std::string& target, int senderKind)
{
    return m_area ? m_area->listenerVersion(target, senderKind) : 0;
}

// Only copies the message into the queue, and a later pump writes it. True therefore means queued;
// the outcome reaches the sender through onStatus.
bool LocalConnectionManager::enqueueSend(ScriptObject& sender, const uint8_t* bytes, size_t length,
    int listenerVersion, const LocalSandbox& senderSandbox)
{
    // A message that could never be written would wait for ever and never be reported.
    if (length == 0 || length > LocalConnectionArea::kMessageCapacity || !hasArea())
        return false;
    m_pending.push_back(PendingSend { sender.getHandle(), std::vector<uint8_t>(bytes, bytes + length), listenerVersion,
        senderSandbox.contentVersion, senderSandbox.sandboxType });
    return true;
}

// Takes the lock itself, although connectListener and pump already hold one when they call it.
// Dead entries leave m_listeners in either case, but the area is touched only with the lock taken.
void LocalConnectionManager::purgeDeadListeners()
{
    if (!m_area)
        return;
    LocalAreaLock lock(*m_area);
    std::erase_if(m_listeners, [&](const Listener& listener) {
        if (objectOf(listener.handle))
            return false;
        if (lock.taken())
            m_area->removeListener(listener.name, listener.sandboxType);
        return true;
    });
}

void LocalConnectionManager::pump()
{
    if ((m_listeners.empty() && m_pending.empty()) || !m_area)
        return;
    ScriptObjectHandle* receiver = nullptr;
    std::vector<uint8_t> message;
    {
        LocalAreaLock lock(*m_area);
        if (!lock.taken())
            return;
        purgeDeadListeners();
        // Expiry comes before the target is read, so a message that has gone stale is not
        // delivered.
        m_area->expireStaleMessage();
        std::string target;
        if (m_area->readTargetName(&target)) {
            for (const Listener& listener : m_listeners) {
                if (sameTextIgnoringCase(listener.name, target)) {
                    receiver = listener.handle;
                    break;
                }
            }
            // A message for a name not listed here stays in the area for its own player. It is
            // cleared only once peekMessage has copied it, and a failed copy leaves nothing to
            // deliver.
            if (receiver && m_area->peekMessage(&message))
                m_area->clearMessage();
            else
                receiver = nullptr;
        }
    }
    // Script runs only after the lock is given back.
    LocalTrustRequest trust;
    if (receiver)
        deliver(receiver, message, &trust);
    // Runs after the delivery, so a reply the receiving script queues on an empty queue can be
    // written in this same pump.
    processPendingSend();
    if (trust.set)
        m_host.offerLocalTrust(trust);
}

// Runs one message on its listener. A malformed header, a reserved name or a refusal drops the
// message without a word to the sender, whose status told only of the writing.
void LocalConnectionManager::deliver(ScriptObjectHandle* listener, const std::vector<uint8_t>& message,
    LocalTrustRequest* trust)
{
    ScriptObject* object = objectOf(listener);
    if (!object)
        return;
    LocalConnectionMessageInfo info;
    int32_t argumentsAt = 0;
    if (!readLocalConnectionHeader(message.data(), message.size(), &m_player, &info, &argumentsAt))
        return;
    // The sender's native refuses these names; a message naming one anyway is not run.
    if (info.method.empty() || isReservedLocalConnectionMethod(info.method))
        return;
    LocalSandbox receiver;
    m_host.sandboxOf(*object, &receiver);
    if (!localConnectionAllows(m_player, m_host, *object, receiver, info, trust))
        return;
    // Resolved again because allowDomain or allowInsecureDomain may have run script that cleared
    // the object.
    object = objectOf(listener);
    if (!object)
        return;

    // The arguments come last first, so pushing them in the order read leaves the first on top.
    GlimtScriptStack& stack = m_player.operandStack();
    int32_t length = static_cast<int32_t>(message.size());
    // The reader starts at the arguments, so its positions count from there: for a 100-byte
    // message with arguments at 40, the loop ends at position 60. With no arguments it does not
    // run and argc stays 0.
    Amf0Writer reader(message.data() + argumentsAt, length - argumentsAt, &m_player, false);
    int32_t argc = 0;
    while (reader.buffer().position() < length - argumentsAt) {
        ScriptAtom value;
        reader.readAtom(&value, false);
        if (reader.overrun()) {
            // A cut argument makes the whole call malformed.
            stack.popMany(static_cast<uint32_t>(argc));
            return;
        }
        stack.push(value);
        ++argc;
    }
    m_player.callMethodForResult(object, m_player.intern(info.method.c_str()), argc);
}

// Tries only the head of the queue, so messages go out in the order they were sent. When the lock
// is not taken or the area answers kSendLater, the head stays and the next pump tries again.
void LocalConnectionManager::processPendingSend()
{
    if (m_pending.empty() || !m_area)
        return;
    int result = LocalConnectionArea::kSendLater;
    {
        LocalAreaLock lock(*m_area);
        if (!lock.taken())
            return;
        const PendingSend& head = m_pending.front();
        result = m_area->send(head.data.data(), static_cast<uint32_t>(head.data.size()), head.senderContentVersion,
            head.listenerVersion, head.senderSandboxType);
    }
    if (result == LocalConnectionArea::kSendLater)
        return;
    // Off the queue before the status runs script, which may send again.
    ScriptObjectHandle* sender = m_pending.front().sender;
    m_pending.pop_front();
    reportStatus(sender, result == LocalConnectionArea::kSendWritten);
}

// Calls onStatus with an object whose level is "status" or "error". Success means the message was
// written to the area, not that a listener ran it. A sender that is gone by now hears nothing.
void LocalConnectionManager::reportStatus(ScriptObjectHandle* sender, bool success)
{
    ScriptObject* object = objectOf(sender);
    if (!object)
        return;
    ScriptObject* info = m_player.newScriptObject(0);
    m_player.applyGlobalClassByName(info, "Object", true);
    ScriptAtom level;
    level.initString(&m_player, success ? "status" : "error", m_player.calcContentVersion());
    info->setVariableByName("level", level, 0);
    ScriptAtom argument;
    argument.initObject(info);
    m_player.operandStack().push(argument);
    m_player.callMethodForResult(object, m_player.intern("onStatus"), 1);
}

} // namespace legacy

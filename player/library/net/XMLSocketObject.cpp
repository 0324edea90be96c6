// The native half of XMLSocket: the wire form's receiver over a Socket's arriving bytes, and
// send framing each text as one zero-terminated message.
#include "player/library/net/XMLSocketObject.h"

#include "api/display/EventSystem.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/NativeInstance.h"
#include "vm/library/XML/XMLObject.h"

#include <algorithm>
#include <string>
#include <vector>

namespace player {

namespace {

// Script code reads messages as UTF-8 (or UTF-16 after its byte-order mark), never in the
// system code page: the receiver's decoding from this content version on.
constexpr int kUnicodeContentVersion = 6;
constexpr uint32_t kMinimumTimeoutMs = 250;

// A UTF-8 byte-order mark is not part of the message's text.
std::string withoutByteOrderMark(std::string text)
{
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    return text;
}

} // namespace

pondrak::ClassClosure* XMLSocketClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<XMLSocketClass, XMLSocketObject>(cvtable);
}

XMLSocketObject::XMLSocketObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : SocketObject(traits, prototype)
{
}

void XMLSocketObject::clearReceived()
{
    m_receiver.reset();
}

// A message left incomplete by the last connection must not prefix the first of the next.
void XMLSocketObject::connect(pondrak::String* host, int32_t port)
{
    clearReceived();
    internalConnect(host, port);
}

void XMLSocketObject::close()
{
    clearReceived();
    internalClose();
}

void XMLSocketObject::send(pondrak::Atom object)
{
    if (object == pondrak::nullObjectAtom)
        toplevel()->throwTypeError(pondrak::kConvertNullError);
    if (object == pondrak::undefinedAtom)
        toplevel()->throwTypeError(pondrak::kConvertUndefinedError);
    pondrak::XMLObject* xml = pondrak::atomToXML(object);
    pondrak::String* text = xml ? xml->toXMLString() : scriptCore()->atomToString(object);
    pondrak::StackUTF8String utf8(text);
    std::string message = netconn::frameXMLSocketMessage({ std::string(utf8.c_str(), size_t(utf8.length())) });
    writeRaw(message.data(), uint32_t(message.size()));
    flush();
}

bool XMLSocketObject::get_connected()
{
    return SocketObject::get_connected();
}

int32_t XMLSocketObject::get_timeout()
{
    return int32_t(SocketObject::get_timeout());
}

// The same 32 bits as an unsigned value: a negative time-out is a very long one.
void XMLSocketObject::set_timeout(int32_t value)
{
    SocketObject::set_timeout(std::max(uint32_t(value), kMinimumTimeoutMs));
}

// The receiver takes all the bytes before any listener runs, so a listener that throws, closes or
// connects again finds the buffer holding exactly the unfinished message. Messages after a close
// or a new connect made by a listener are not delivered.
void XMLSocketObject::linkData(const uint8_t* bytes, uint32_t count)
{
    const SocketLink* link = currentLink();
    if (!link || count == 0)
        return;
    if (!m_receiver)
        m_receiver = std::make_unique<netconn::XMLSocketReceiver>(kUnicodeContentVersion, false, 0);
    std::vector<std::string> messages;
    bool withinLimit = m_receiver->receive(bytes, count, messages);
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(scriptCore());
    for (const std::string& message : messages) {
        if (currentLink() != link)
            return;
        std::string text = withoutByteOrderMark(message);
        dispatchNewLoadEvent(core, this, api::display::ApiClass::DataEvent, "data", [&](pondrak::Atom* arguments) {
            arguments[0] = core.newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()))->toAtom();
            return 1;
        });
    }
    if (!withinLimit && currentLink() == link) {
        clearReceived();
        linkFailed();
    }
}

} // namespace player

// The compiled methods of glimt.net.ServerSocket and glimt.net.Socket (net/Sockets.gs) over
// the script core's socket table (SocketTable.h). A Socket is connected only by a server
// socket that accepted it: connecting to a host is not built yet (error 1001).

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "host_ios/net/ServerSocketObject.h"
#include "player/SecurityContext.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/net/SocketTable.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/ByteArray/internal/ByteStore.h"

#include <string>

namespace pondrak::playerlib {

using api::display::ApiClass;

namespace {

// Thrown as an IOError when a method needs an open link or a bound server and finds none, and when
// bind meets a server already bound or closed.
constexpr int32_t kInvalidSocket = 2002;
constexpr int32_t kEndOfFile = 2030;
constexpr int32_t kOutOfBounds = 2006;
constexpr int32_t kApplicationOnly = 3205;
// The _server field of a closed ServerSocket: it cannot be bound again.
constexpr int32_t kClosedServer = -1;

player::net::SocketTable& socketsOf(MethodEnv* env)
{
    return playerCore(env)->sockets();
}

// Reads a number the natives keep in a private field. Anything but an integer atom reads as 0,
// which the table's counter, starting at 1, does not hand out, so a fresh object finds neither
// server nor link.
int32_t numberField(ScriptObject* object, const char* name)
{
    Atom value = privateField(object, name);
    return atomKind(value) == kIntptrType ? int32_t(atomGetIntptr(value)) : 0;
}

// SecurityError 3205 unless the calling code is application content or has the runtime's
// privileges.
void requireApplicationContent(MethodEnv* env)
{
    player::SecurityContext* caller = playerCore(env)->callerSecurityContext();
    // Without a calling context the code counts as remote and is refused.
    neturl::SandboxType sandbox = caller ? caller->sandboxType() : neturl::SandboxType::Remote;
    if (sandbox != neturl::SandboxType::Application && sandbox != neturl::SandboxType::Runtime)
        env->toplevel()->throwErrorOfClass(BuiltinClassId::SecurityError, kApplicationOnly);
}

// Throws the error the host's server socket answered.
void raise(const hostios::SocketError& error, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    // The throwing helpers do not return, so the cases need no break and cannot fall into one
    // another.
    switch (error.kind) {
    case hostios::SocketError::Kind::None:
        return;
    case hostios::SocketError::Kind::IOError:
        toplevel->throwIOError(error.number);
    case hostios::SocketError::Kind::RangeError:
        toplevel->throwRangeError(error.number);
    case hostios::SocketError::Kind::ArgumentError:
        toplevel->throwArgumentError(error.number);
    case hostios::SocketError::Kind::SecurityError:
        toplevel->throwErrorOfClass(BuiltinClassId::SecurityError, error.number);
    }
}

// Null for an object not bound yet (0), for one closed by script (-1) and for a number the table
// no longer holds. Callers choose what that means: methods throw, properties answer false, null or
// 0.
hostios::ServerSocketObject* serverOf(ScriptObject* receiver, MethodEnv* env)
{
    int32_t number = numberField(receiver, "_server");
    return number > 0 ? socketsOf(env).server(number) : nullptr;
}

// The open link of the socket, or IOError 2002.
player::net::SocketLink& linkOf(ScriptObject* receiver, MethodEnv* env)
{
    player::net::SocketLink* link = socketsOf(env).link(numberField(receiver, "_link"));
    if (!link)
        env->toplevel()->throwIOError(kInvalidSocket);
    return *link;
}

// Takes count bytes of the link's input, or throws EOFError 2030 and takes none.
void requireInput(player::net::SocketLink& link, uint32_t count, MethodEnv* env)
{
    // Only compares; the caller does the reading afterwards. On a short buffer nothing has been
    // consumed, so the script can catch the error and try again once more bytes have arrived.
    if (link.input().available() < count)
        env->toplevel()->throwEOFError(kEndOfFile);
}

// The byte array an argument holds: TypeError 2007 naming "bytes" for null, TypeError 1034
// for anything else that is not a ByteArray.
ByteArrayObject* byteArrayOf(Atom value, MethodEnv* env)
{
    ScriptObject* object = api::display::objectOfAtom(value);
    if (!object)
        env->toplevel()->throwNullArgumentError("bytes");
    auto* bytes = dynamic_cast<ByteArrayObject*>(object);
    if (!bytes)
        env->toplevel()->throwTypeError(kCheckTypeFailedError, env->toplevel()->core()->atomToString(value),
            env->toplevel()->core()->internConstantStringLatin1("glimt.utils.ByteArray"));
    return bytes;
}

} // namespace

// --- glimt.net.ServerSocket

Atom glimt_net_ServerSocket_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    // The caller is checked here, at construction; bind, listen and close do not check again.
    requireApplicationContent(env);
    return undefinedAtom;
}

Atom glimt_net_ServerSocket_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

bool glimt_net_ServerSocket_static_get_isSupported(ClassClosure*, MethodEnv* env)
{
    return hostios::ServerSocketObject::isSupported(playerCore(env)->corePlayer().contentVersion());
}

Atom glimt_net_ServerSocket_bind(ScriptObject* receiver, int32_t localPort, String* localAddress, MethodEnv* env)
{
    int32_t number = numberField(receiver, "_server");
    // A server that is still in the table blocks a second bind, and a closed one blocks it for
    // good. A server whose earlier bind failed passes, since its field was never set.
    if (number == kClosedServer || (number > 0 && socketsOf(env).server(number)))
        env->toplevel()->throwIOError(kInvalidSocket);
    // Ports 0 to 65535 pass; -1 and 65536 throw before any entry is made in the table.
    if (localPort < 0 || localPort > 65535)
        env->toplevel()->throwRangeError(2003);
    hostios::SocketError error;
    {
        std::string address = localAddress ? StackUTF8String(localAddress).c_str() : std::string();
        // The entry is needed before binding, because the host's server socket lives in it. From
        // here on the table roots the receiver.
        number = socketsOf(env).addServer(receiver);
        error = socketsOf(env).server(number)->internalBind(localPort, address);
    }
    if (error) {
        // Dropped before raise throws; otherwise the failed entry would stay in the table and keep
        // the object alive.
        socketsOf(env).closeServer(number);
        raise(error, env);
    }
    // Stored only on success, so after a failed bind the field still holds its old value and the
    // script may bind again, for instance to another port.
    setPrivateField(receiver, "_server", AvmCore::intToAtom(number));
    return undefinedAtom;
}

Atom glimt_net_ServerSocket_listen(ScriptObject* receiver, int32_t backlog, MethodEnv* env)
{
    hostios::ServerSocketObject* server = serverOf(receiver, env);
    if (!server)
        env->toplevel()->throwIOError(kInvalidSocket);
    // Returns normally when the host answered no error, and throws the matching script error
    // otherwise.
    raise(server->internalListen(backlog), env);
    return undefinedAtom;
}

Atom glimt_net_ServerSocket_close(ScriptObject* receiver, MethodEnv* env)
{
    if (!serverOf(receiver, env))
        env->toplevel()->throwIOError(kInvalidSocket);
    // The number must be read before the field is overwritten with the closed mark. No close event
    // follows, as the table drops the entry first.
    socketsOf(env).closeServer(numberField(receiver, "_server"));
    setPrivateField(receiver, "_server", AvmCore::intToAtom(kClosedServer));
    return undefinedAtom;
}

bool glimt_net_ServerSocket_get_bound(ScriptObject* receiver, MethodEnv* env)
{
    hostios::ServerSocketObject* server = serverOf(receiver, env);
    return server && server->internalBound();
}

bool glimt_net_ServerSocket_get_listening(ScriptObject* receiver, MethodEnv* env)
{
    hostios::ServerSocketObject* server = serverOf(receiver, env);
    return server && server->internalListening();
}

String* glimt_net_ServerSocket_get_localAddress(ScriptObject* receiver, MethodEnv* env)
{
    hostios::ServerSocketObject* server = serverOf(receiver, env);
    if (!server)
        return nullptr;
    // An address the host cannot give becomes null, the same answer as for a server that is not
    // bound.
    std::optional<std::string> address = server->localAddress();
    return address ? utf8(env->toplevel()->core(), *address) : nullptr;
}

int32_t glimt_net_ServerSocket_get_localPort(ScriptObject* receiver, MethodEnv* env)
{
    hostios::ServerSocketObject* server = serverOf(receiver, env);
    return server ? server->localPort() : 0;
}

// --- glimt.net.Socket

Atom glimt_net_Socket_iinit(ScriptObject* receiver, String* host, int32_t port, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    // Without a host the object stays unconnected until the table attaches an accepted descriptor,
    // which is how sockets handed to connect listeners begin.
    if (host)
        glimt_net_Socket_connect(receiver, host, port, env);
    return undefinedAtom;
}

Atom glimt_net_Socket_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_net_Socket_connect(ScriptObject*, String*, int32_t, MethodEnv* env)
{
    env->toplevel()->throwNotImplementedError("glimt.net::Socket/connect");
}

bool glimt_net_Socket_get_connected(ScriptObject* receiver, MethodEnv* env)
{
    // Looks the link up directly instead of through linkOf, so a closed socket answers false here
    // where bytesAvailable throws.
    player::net::SocketLink* link = socketsOf(env).link(numberField(receiver, "_link"));
    return link && link->state() == foundation::ConnectionStream::Connected;
}

uint32_t glimt_net_Socket_get_bytesAvailable(ScriptObject* receiver, MethodEnv* env)
{
    return linkOf(receiver, env).input().available();
}

uint32_t glimt_net_Socket_get_bytesPending(ScriptObject* receiver, MethodEnv* env)
{
    player::net::SocketLink& link = linkOf(receiver, env);
    // A cancelled link reports nothing pending, whatever its output buffer still holds.
    return link.isCancelled() ? 0 : link.output().available();
}

// The addresses of the two ends, for application content only; null and 0 without a link.
static void addressOf(ScriptObject* receiver, bool remote, String*& text, int32_t& port, MethodEnv* env)
{
    // Checked before the link is looked up, so other content gets the SecurityError even on an
    // unconnected socket.
    requireApplicationContent(env);
    // Both results are set before the early returns, because the getters pass in uninitialised
    // variables and return them unchecked.
    text = nullptr;
    port = 0;
    player::net::SocketLink* link = socketsOf(env).link(numberField(receiver, "_link"));
    if (!link)
        return;
    foundation::GlimtString address;
    unsigned number = 0;
    bool known = remote ? link->remoteAddressString(address, number) : link->localAddressString(address, number);
    if (!known)
        return;
    text = String::createUTF8(
        env->toplevel()->core(), reinterpret_cast<const uint8_t*>(address.text()), address.length());
    port = int32_t(number);
}

String* glimt_net_Socket_get_localAddress(ScriptObject* receiver, MethodEnv* env)
{
    String* text;
    int32_t port;
    addressOf(receiver, false, text, port, env);
    return text;
}

int32_t glimt_net_Socket_get_localPort(ScriptObject* receiver, MethodEnv* env)
{
    String* text;
    int32_t port;
    addressOf(receiver, false, text, port, env);
    return port;
}

String* glimt_net_Socket_get_remoteAddress(ScriptObject* receiver, MethodEnv* env)
{
    String* text;
    int32_t port;
    addressOf(receiver, true, text, port, env);
    return text;
}

int32_t glimt_net_Socket_get_remotePort(ScriptObject* receiver, MethodEnv* env)
{
    String* text;
    int32_t port;
    addressOf(receiver, true, text, port, env);
    return port;
}

Atom glimt_net_Socket_close(ScriptObject* receiver, MethodEnv* env)
{
    // Called for its check alone: a socket without an open link throws, so a second close does
    // too.
    linkOf(receiver, env);
    // The _link field keeps its old number. The table no longer knows it, so later calls on this
    // object find no link.
    socketsOf(env).closeLink(numberField(receiver, "_link"));
    return undefinedAtom;
}

Atom glimt_net_Socket_flush(ScriptObject* receiver, MethodEnv* env)
{
    player::net::SocketLink& link = linkOf(receiver, env);
    // A link in another state is left alone without an error; only a missing link throws.
    if (link.state() == foundation::ConnectionStream::Connected)
        link.flush();
    return undefinedAtom;
}

// Copies length bytes of the input (0: all there are) into bytes at offset; the bytes'
// position stays where it was.
Atom glimt_net_Socket_readBytes(ScriptObject* receiver, Atom value, uint32_t offset, uint32_t length, MethodEnv* env)
{
    player::net::SocketLink& link = linkOf(receiver, env);
    ByteArrayObject* bytes = byteArrayOf(value, env);
    // With an empty input length stays 0, and the call then copies nothing and succeeds.
    if (length == 0)
        length = link.input().available();
    requireInput(link, length, env);
    // Added in 64 bits, because a 32-bit sum could wrap: offset 0xFFFFFFF0 with length 0x20 would
    // come out as 0x10 and pass.
    if (uint64_t(offset) + length > 0xFFFFFFFFu)
        env->toplevel()->throwRangeError(kOutOfBounds);
    bytes::ByteStore& store = bytes->store();
    uint32_t position = store.position();
    store.setPosition(offset);
    bytes::ByteFault fault = bytes::ByteFault::None;
    // The input is a chain of pieces, so the copy goes one contiguous run at a time. With 150
    // bytes wanted and 100 in the first run, it writes 100, then takes 50 from the next.
    while (length > 0 && fault == bytes::ByteFault::None) {
        uint32_t piece = link.input().contiguousAvailable();
        piece = piece < length ? piece : length;
        fault = store.write(link.input().readPointer(), piece);
        // Consumed only after the write, since readPointer points into the buffer being released.
        link.input().consume(piece);
        length -= piece;
    }
    // Restored before the fault is thrown, so the script's position is unchanged on failure as
    // well.
    store.setPosition(position);
    if (fault != bytes::ByteFault::None)
        env->toplevel()->throwRangeError(kOutOfBounds);
    return undefinedAtom;
}

// Queues length bytes of bytes from offset (0: the rest after the offset) for sending.
Atom glimt_net_Socket_writeBytes(ScriptObject* receiver, Atom value, uint32_t offset, uint32_t length, MethodEnv* env)
{
    player::net::SocketLink& link = linkOf(receiver, env);
    ByteArrayObject* bytes = byteArrayOf(value, env);
    uint32_t size = bytes->get_length();
    // An offset equal to the size is allowed and sends nothing when length is 0. This test must
    // come first, as it keeps size - offset below from wrapping.
    if (offset > size)
        env->toplevel()->throwRangeError(kOutOfBounds);
    if (length == 0)
        length = size - offset;
    // Compared with the remainder rather than adding offset and length, which could overflow. For
    // 10 bytes and offset 4, length 0 becomes 6 and length 7 throws.
    if (length > size - offset)
        env->toplevel()->throwRangeError(kOutOfBounds);
    link.writeBytes(bytes->store().data() + offset, length);
    return undefinedAtom;
}

String* glimt_net_Socket_readUTFBytes(ScriptObject* receiver, uint32_t length, MethodEnv* env)
{
    player::net::SocketLink& link = linkOf(receiver, env);
    // Checked before the string is allocated, so a huge length fails without reserving memory for
    // it. The length counts bytes, not characters: "é" takes two.
    requireInput(link, length, env);
    std::string text(length, '\0');
    link.input().read(text.data(), length, false);
    return utf8(env->toplevel()->core(), text);
}

Atom glimt_net_Socket_writeUTFBytes(ScriptObject* receiver, String* value, MethodEnv* env)
{
    // Tested before the link, so null throws the argument error even on a closed socket.
    if (!value)
        env->toplevel()->throwNullArgumentError("value");
    player::net::SocketLink& link = linkOf(receiver, env);
    StackUTF8String text(value);
    // Only the encoded bytes are queued, with no length before them, so the receiver must know by
    // other means where the text ends.
    link.writeBytes(text.c_str(), uint32_t(text.length()));
    return undefinedAtom;
}

// --- The area's classes, in block order.

void makeSocketClasses(ClassMaker& maker)
{
    // The dispatcher class must have been made before this runs, because both socket classes are
    // built on it.
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    maker.make(classIndex_glimt_net_Socket, dispatcher, ApiClass::Socket);
    maker.make(classIndex_glimt_net_ServerSocket, dispatcher, ApiClass::ServerSocket);
}

} // namespace pondrak::playerlib

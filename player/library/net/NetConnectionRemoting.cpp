// The remoting half of NetConnectionObject: a connection to a gateway over HTTP. The calls and
// headers a script makes are collected in the connection's batch; each tick posts what was
// collected as one envelope, through the player's URL streams and under the caller's sandbox.
// The answer's headers and bodies go to the responders by their numbers, to the client's
// methods by name and to the connection as statuses.

#include "player/library/net/NetConnectionObject.h"

#include "api/display/EventSystem.h"
#include "gc/GCRootedMember.h"
#include "player/library/natives/PackageNatives.h"
#include "player/library/net/NetStatusDispatch.h"
#include "net/connections/RemotingEnvelope.h"
#include "player/library/net/ResponderObject.h"
#include "player/library/net/RtmpConnection.h"
#include "player/library/net/URLRequestObject.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/ScriptURLLoad.h"
#include "player/script/URLPermissions.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/Serialization/Amf0Reader.h"
#include "vm/library/Serialization/Amf0Writer.h"
#include "vm/library/Serialization/DataStream.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace player {

// One envelope on its way: the request through the player's URL streams, and the table of the
// responders its calls were made with, which it keeps so that its answers reach them even after
// the connection closed or connected elsewhere. It keeps the connection alive until it ends.
class RemotingLoad final : public ScriptURLLoad {
public:
    RemotingLoad(NetConnectionObject& owner, pondrak::ScriptObject* calls, uint16_t version)
        : responders(grumel::collectorOf(&owner))
        , version(version)
        , m_owner(grumel::collectorOf(&owner))
    {
        m_owner = &owner;
        responders = calls;
    }

    grumel::GCRootedMember<pondrak::ScriptObject> responders;
    // The envelope version the request went with.
    uint16_t version;

    bool mayOpen() override;
    void streamOpened(int64_t) override { }
    void responseStatus(int status, const std::string&) override { m_status = status; }
    void dataReceived(const uint8_t* bytes, size_t length) override { m_response.insert(m_response.end(), bytes, bytes + length); }
    void streamCompleted() override
    {
        auto self = shared_from_this();
        forgetOperation();
        if (NetConnectionObject* owner = m_owner.get())
            owner->remotingAnswered(*this, m_response);
    }
    void streamFailed(int status) override
    {
        auto self = shared_from_this();
        forgetOperation();
        if (NetConnectionObject* owner = m_owner.get())
            owner->remotingFailed(*this, status ? status : m_status);
    }
    // The connection lets go: nothing more reaches it.
    void detach()
    {
        cancel();
        m_owner = nullptr;
    }

private:
    int m_status { 0 };
    std::vector<uint8_t> m_response;
    bool m_asked { false };
    grumel::GCRootedMember<NetConnectionObject> m_owner;
};

// The calling code must be allowed to send to the gateway and read its answer: the sandbox
// rules and the gateway's policy files decide, as for any data load.
bool RemotingLoad::mayOpen()
{
    auto self = shared_from_this();
    if (!m_owner.get())
        return false;
    if (m_asked)
        return true;
    URLPermissionAsk ask;
    ask.target = url;
    ask.wantsData = true;
    URLPermissionAnswer answer = askPermission<RemotingLoad>(ask, [](RemotingLoad& load, bool allowed) {
        NetConnectionObject* owner = load.m_owner.get();
        if (!owner)
            return;
        if (!allowed) {
            load.cancel();
            owner->remotingProhibited(load);
            return;
        }
        load.m_asked = true;
        load.enqueue();
    });
    if (answer == URLPermissionAnswer::Allowed)
        m_asked = true;
    else if (answer == URLPermissionAnswer::Refused) {
        cancel();
        m_owner->remotingProhibited(*this);
    }
    return answer == URLPermissionAnswer::Allowed;
}

namespace {

// The arguments a body's value gives a method of the client: the elements of an array, at
// most as many as a server's command carries.
constexpr uint32_t kMaxCallArguments = uint32_t(kMaxCommandValues);

// The gateway's URL: the command completed from the caller's URL. The load check decides
// whether the caller may reach it; its verdict comes back, the text stays in the connection.
[[gnu::noinline]] int resolveGateway(PlayerAvmCore& core, pondrak::String* command, SecurityContext& caller, std::string& url)
{
    url = core.resolveLoadURL(PlayerAvmCore::utf8(command), caller.url());
    return core.security().checkLoadURL(caller, url, neturl::AccessKind::Data);
}

pondrak::String* newText(PlayerAvmCore& core, const uint8_t* bytes, size_t length)
{
    return core.newStringUTF8(bytes, int32_t(length));
}

// Reads the big-endian fields of an envelope; each read answers false past the end.
class EnvelopeFields {
public:
    explicit EnvelopeFields(pondrak::serialization::MemoryInput& input)
        : m_input(input)
    {
    }
    bool u8(uint8_t& value)
    {
        const uint8_t* at = m_input.readInPlace(1);
        if (at)
            value = at[0];
        return at != nullptr;
    }
    bool u16(uint16_t& value)
    {
        const uint8_t* at = m_input.readInPlace(2);
        if (at)
            value = uint16_t(at[0] << 8 | at[1]);
        return at != nullptr;
    }
    bool skip(uint32_t count) { return m_input.readInPlace(count) != nullptr; }
    // A string of the envelope as a script string.
    bool text(PlayerAvmCore& core, pondrak::String*& value)
    {
        uint16_t length = 0;
        if (!u16(length))
            return false;
        const uint8_t* at = m_input.readInPlace(length);
        if (!at)
            return false;
        value = newText(core, at, length);
        return true;
    }
    bool empty() { return m_input.available() == 0; }
    uint32_t available() { return m_input.available(); }

private:
    pondrak::serialization::MemoryInput& m_input;
};

// The value of a header or body: one AMF0 value read where it starts (the length before it is
// not trusted). False when the value runs past the end or cannot be read: the reader's error
// is caught here, since an answer cut short is the gateway's fault, not the script's.
bool readValue(PlayerAvmCore& core, pondrak::serialization::MemoryInput& input, pondrak::Atom& value)
{
    bool read = false;
    core.runNative([&] {
        pondrak::ExceptionFrame frame;
        frame.beginTry(&core, pondrak::ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            pondrak::serialization::Amf0Reader reader(input, core.toplevel());
            value = reader.readAtom();
            read = true;
            frame.endTry();
            return;
        }
        frame.beginCatch();
    });
    return read;
}

bool isErrorLevel(PlayerAvmCore& core, pondrak::Atom value)
{
    if (!api::display::objectOfAtom(value))
        return false;
    pondrak::Atom level = core.toplevel()->getPublicProperty(value, core.internStringLatin1("level"));
    return pondrak::atomKind(level) == pondrak::kStringType && !pondrak::isNullOrUndefined(level)
        && core.atomToString(level)->equalsLatin1("error");
}

// The responder number at the end of a response path ("/3"): digits only, not 0; else 0.
uint32_t responderNumber(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string digits = slash == std::string::npos ? path : path.substr(slash + 1);
    if (digits.empty() || digits.size() > 9)
        return 0;
    uint32_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + uint32_t(c - '0');
    }
    return number;
}

} // namespace

void NetConnectionObject::connectToGateway(pondrak::String* command)
{
    PlayerAvmCore& core = playerCore();
    SecurityContext* caller = core.callerSecurityContext();
    if (!caller)
        core.throwFormattedError(pondrak::BuiltinClassId::SecurityError, kNoSecurityContextError, {});
    endConnection();
    int verdict = resolveGateway(core, command, *caller, m_gatewayURL);
    if (verdict != kAccessAllowed)
        throwSecurityError(core, verdict, "NetConnection.connect", caller->url().c_str(), m_gatewayURL.c_str());
    m_uri = command;
    m_remotingCaller = caller;
    m_remoting = std::make_unique<netconn::RemotingEnvelope>(uint16_t(m_objectEncoding));
    m_nextTransaction = 1;
    m_calls = core.toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->constructObject();
    if (auto* cls = static_cast<NetConnectionClass*>(core.events().apiClass(api::display::ApiClass::NetConnection)))
        cls->startServing(this);
}

// The target is the command; the response path "/" and the responder's number when there is a
// responder; the value one strict array of the arguments.
void NetConnectionObject::callGateway(pondrak::String* command, ResponderObject* responder, pondrak::Atom* args, uint32_t argc)
{
    PlayerAvmCore& core = playerCore();
    if (!command)
        return;
    pondrak::Toplevel* toplevel = core.toplevel();
    pondrak::ArrayObject* arguments = static_cast<pondrak::ArrayClass*>(toplevel->builtinClass(pondrak::BuiltinClassId::Array))->newArray(0);
    for (uint32_t i = 0; i < argc; ++i)
        arguments->append(args[i]);
    CommandBytes value;
    pondrak::serialization::Amf0Writer writer(value, toplevel);
    writer.writeAtom(arguments->toAtom());
    uint32_t number = 0;
    if (responder) {
        number = m_nextTransaction++;
        m_calls->setUintProperty(number, responder->toAtom());
    }
    std::string response = number ? "/" + std::to_string(number) : std::string("/");
    // A call the envelope cannot carry goes nowhere, and its responder waits for nothing.
    if (!m_remoting->addCall(PlayerAvmCore::utf8(command), response, value.bytes) && number)
        m_calls->delUintProperty(number);
}

void NetConnectionObject::addHeader(pondrak::String* name, bool mustUnderstand, pondrak::Atom value)
{
    if (!m_remoting || !name)
        return;
    CommandBytes bytes;
    if (value != pondrak::undefinedAtom) {
        pondrak::serialization::Amf0Writer writer(bytes, playerCore().toplevel());
        writer.writeAtom(value);
    }
    m_remoting->setHeader(PlayerAvmCore::utf8(name), mustUnderstand, bytes.bytes);
}

void NetConnectionObject::sendRemotingBatch()
{
    if (!m_remoting || m_remoting->bodyCount() == 0)
        return;
    PlayerAvmCore& core = playerCore();
    auto load = std::make_shared<RemotingLoad>(*this, m_calls.get(), uint16_t(m_objectEncoding));
    load->url = m_gatewayURL;
    load->request.method = "POST";
    load->request.contentType = "application/x-amf";
    load->request.body = m_remoting->takeEnvelope();
    load->request.options.idleTimeout = m_httpIdleTimeout;
    findLogin(core, load->url, load->request.options);
    m_remotingLoads.push_back(load);
    SecurityContext* caller = m_remotingCaller ? m_remotingCaller : core.callerSecurityContext();
    if (!caller || !load->open(core, *caller, true))
        remotingFailed(*load, 0);
}

void NetConnectionObject::reportGatewayClosed()
{
    m_reporting = true;
    dispatchNetStatus(playerCore(), this, { "", "status", std::string(), std::string(), nullptr, nullptr, true });
    m_reporting = false;
}

void NetConnectionObject::readGatewayAnswer(const std::vector<uint8_t>& response)
{
    if (!m_remoting)
        return;
    auto load = std::make_shared<RemotingLoad>(*this, m_calls.get(), uint16_t(m_objectEncoding));
    load->url = m_gatewayURL;
    m_remotingLoads.push_back(load);
    remotingAnswered(*load, response);
}

void NetConnectionObject::forgetRemotingLoad(RemotingLoad& load)
{
    load.detach();
    for (auto it = m_remotingLoads.begin(); it != m_remotingLoads.end(); ++it) {
        if (it->get() == &load) {
            m_remotingLoads.erase(it);
            return;
        }
    }
}

void NetConnectionObject::remotingFailed(RemotingLoad& load, int httpStatus)
{
    auto kept = load.shared_from_this();
    forgetRemotingLoad(load);
    std::string description = httpStatus > 0 ? "HTTP: Status " + std::to_string(httpStatus) : std::string("HTTP: Failed");
    std::string details = m_uri ? PlayerAvmCore::utf8(m_uri.get()) : std::string();
    dispatchNetStatus(playerCore(), this, { "NetConnection.Call.Failed", "error", description, details });
}

void NetConnectionObject::remotingProhibited(RemotingLoad& load)
{
    auto kept = load.shared_from_this();
    forgetRemotingLoad(load);
    dispatchNetStatus(playerCore(), this, { "NetConnection.Call.Prohibited", "error", std::string(), std::string() });
}

// The answer: its version, then each header, then each body, in order. A value that runs past
// the end stops the reading: silently among the headers, with "Client.Data.UnderFlow" among
// the bodies. The responders the bodies answered are released at the end.
void NetConnectionObject::remotingAnswered(RemotingLoad& load, const std::vector<uint8_t>& response)
{
    auto kept = load.shared_from_this();
    forgetRemotingLoad(load);
    PlayerAvmCore& core = playerCore();
    // Six bytes carry no more than the counts: nothing to deliver.
    if (response.size() <= 6)
        return;
    pondrak::serialization::MemoryInput input(response.data(), response.size());
    EnvelopeFields fields(input);
    uint16_t version = 0;
    fields.u16(version);
    if (version > load.version) {
        dispatchNetStatus(core, this, { "NetConnection.Call.BadVersion", "error", std::string(), std::string() });
        return;
    }
    uint16_t headerCount = 0;
    fields.u16(headerCount);
    for (uint32_t i = 0; i < headerCount && !fields.empty(); ++i) {
        pondrak::String* name = nullptr;
        uint8_t mustUnderstand = 0;
        pondrak::Atom value = pondrak::undefinedAtom;
        if (!fields.text(core, name) || !fields.u8(mustUnderstand) || !fields.skip(4) || !readValue(core, input, value))
            return;
        if (!dispatchGatewayHeader(load, name, value, mustUnderstand != 0))
            break;
    }
    // The responders the bodies answered, released once all were delivered.
    std::vector<uint32_t> answered;
    uint16_t bodyCount = 0;
    if (fields.available() < 2 || !fields.u16(bodyCount))
        return;
    for (uint32_t i = 0; i < bodyCount && !fields.empty(); ++i) {
        pondrak::String* target = nullptr;
        pondrak::String* ignored = nullptr;
        pondrak::Atom value = pondrak::undefinedAtom;
        if (!fields.text(core, target) || !fields.text(core, ignored) || !fields.skip(4) || !readValue(core, input, value)) {
            dispatchNetStatus(core, this, { "Client.Data.UnderFlow", "error", std::string(), std::string() });
            break;
        }
        if (uint32_t number = dispatchGatewayBody(load, target, value))
            answered.push_back(number);
    }
    for (uint32_t number : answered)
        load.responders->delUintProperty(number);
}

bool NetConnectionObject::dispatchGatewayHeader(RemotingLoad&, pondrak::String* name, pondrak::Atom value, bool mustUnderstand)
{
    PlayerAvmCore& core = playerCore();
    if (applyGatewayHeader(name, value))
        return true;
    bool handled = false;
    core.runNative([&] {
        pondrak::ScriptObject* client = m_client ? m_client.get() : this;
        pondrak::Atom argv[] = { client->toAtom(), value };
        handled = isClientHandlerName(this, client, name) && callbackByName(core, this, client, name, 1, argv);
    });
    if (handled || !mustUnderstand)
        return true;
    dispatchNetStatus(core, this, { "Client.Header.MustUnderstand", "error", PlayerAvmCore::utf8(name), std::string() });
    return false;
}

// A body's target is a response path and a method ("/2/onResult"), or a method of the client
// alone. A path reaches only the responder its number names: nothing is looked up from a root.
// A connection that is its own client has only the script's handlers called, never its own
// operations (close, call, connect ...).
uint32_t NetConnectionObject::dispatchGatewayBody(RemotingLoad& load, pondrak::String* target, pondrak::Atom value)
{
    PlayerAvmCore& core = playerCore();
    std::string text = PlayerAvmCore::utf8(target);
    if (text.empty())
        return 0;
    size_t slash = text.rfind('/');
    std::string method = slash == std::string::npos ? text : text.substr(slash + 1);
    bool isResult = method == "onResult";
    bool isStatus = method == "onStatus" || method == "onError";
    bool isError = method == "onError" || (method == "onStatus" && isErrorLevel(core, value));
    if (slash != std::string::npos) {
        uint32_t number = responderNumber(slash == 0 ? std::string("/") : text.substr(0, slash));
        if (!number)
            return 0;
        ResponderObject* responder = ResponderObject::of(load.responders->getUintProperty(number));
        ResponderObject::Call which = isResult ? ResponderObject::Call::Result : ResponderObject::Call::Status;
        if (responder && (isResult || isStatus) && responder->responds(which)) {
            core.runNative([&] { responder->respond(which, value); });
            return number;
        }
        // An error whose responder takes no status is the connection's.
        if (isError && api::display::objectOfAtom(value))
            dispatchNetStatusObject(core, this, value);
        return number;
    }
    if (method == "onStatus") {
        if (api::display::objectOfAtom(value))
            dispatchNetStatusObject(core, this, value);
        return 0;
    }
    // A call of the client: the elements of an array are its arguments; a result or error
    // passes its value.
    pondrak::Atom argv[kMaxCallArguments + 1];
    int32_t argc = 0;
    if (isResult || isStatus) {
        argv[++argc] = value;
    } else if (auto* array = dynamic_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(value))) {
        for (uint32_t i = 0; i < array->get_length() && uint32_t(argc) < kMaxCallArguments; ++i)
            argv[++argc] = array->getUintProperty(i);
    }
    bool ran = false;
    pondrak::String* name = newText(core, reinterpret_cast<const uint8_t*>(method.data()), method.size());
    core.runNative([&] {
        pondrak::ScriptObject* client = m_client ? m_client.get() : this;
        argv[0] = client->toAtom();
        ran = isClientHandlerName(this, client, name) && callbackByName(core, this, client, name, argc, argv);
    });
    if (!ran && isError && api::display::objectOfAtom(value))
        dispatchNetStatusObject(core, this, value);
    return 0;
}

// "AppendToGatewayUrl" (text added to the URL, a session's mark), "ReplaceGatewayUrl" (a new
// URL) and "RequestPersistentHeader" (an object naming a header, with mustUnderstand and data,
// that every later envelope carries: credentials, a session). A new URL must be one the calling
// code may load, as the first was; one it may not is ignored.
bool NetConnectionObject::applyGatewayHeader(pondrak::String* name, pondrak::Atom value)
{
    PlayerAvmCore& core = playerCore();
    bool append = name->equalsLatin1("AppendToGatewayUrl");
    bool replace = name->equalsLatin1("ReplaceGatewayUrl");
    if (append || replace) {
        if (pondrak::atomKind(value) != pondrak::kStringType || pondrak::isNullOrUndefined(value) || !m_remoting)
            return true;
        std::string given = PlayerAvmCore::utf8(core.atomToString(value));
        std::string url = append ? m_gatewayURL + given : core.resolveLoadURL(given, m_gatewayURL);
        SecurityContext* caller = m_remotingCaller;
        if (caller && isNetworkURL(url) && core.security().checkLoadURL(*caller, url, neturl::AccessKind::Data) == kAccessAllowed)
            m_gatewayURL = url;
        return true;
    }
    if (!name->equalsLatin1("RequestPersistentHeader"))
        return false;
    if (!m_remoting || !api::display::objectOfAtom(value))
        return true;
    pondrak::Toplevel* toplevel = core.toplevel();
    core.runNative([&] {
        pondrak::Atom header = toplevel->getPublicProperty(value, core.internStringLatin1("name"));
        if (pondrak::atomKind(header) != pondrak::kStringType || pondrak::isNullOrUndefined(header))
            return;
        pondrak::Atom flag = toplevel->getPublicProperty(value, core.internStringLatin1("mustUnderstand"));
        pondrak::Atom data = toplevel->getPublicProperty(value, core.internStringLatin1("data"));
        addHeader(core.atomToString(header), core.atomToBoolean(flag), data);
    });
    return true;
}

} // namespace player

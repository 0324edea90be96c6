// The package-level natives of the player library's natives area, and the SecurityError of a
// refused URL check.

#include "player/library/natives/PackageNatives.h"

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/URLRequestQueue.h"
#include "player/library/net/URLRequestObject.h"
#include "shared/messages/PlayerErrors.h"
#include "player/services/QueryString.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/ErrorCodes.h"
#include "vm/library/CoreClasses.h"

#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerDebuggerGlue.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/NotImplemented.h"
#include "api/display/EventSystem.h"

#include <cctype>
#include <memory>
#include <sys/random.h>

namespace player {

namespace {

// Sets both the largest count libraryGenerateRandomBytes accepts and the size of its stack buffer,
// so the two cannot drift apart.
constexpr uint32_t kMaxRandomBytes = 1024;

// The cast is unchecked: the natives here rely on the active core being a PlayerAvmCore, and they
// dereference the result without a null test.
PlayerAvmCore* activeCore()
{
    return static_cast<PlayerAvmCore*>(pondrak::AvmCore::getActiveCore());
}

// Copies the text out of the stack-held UTF-8 form, so the result outlives that temporary. The
// length is passed explicitly, which keeps a zero character inside the text from cutting it short.
// Callers here test for null first.
std::string utf8TextOf(pondrak::String* text)
{
    pondrak::StackUTF8String copy(text);
    return std::string(copy.c_str(), size_t(copy.length()));
}

// A null value reads as the core's "undefined".
std::string textOrUndefined(pondrak::String* value)
{
    return value ? utf8TextOf(value) : std::string("undefined");
}

pondrak::String* newString(PlayerAvmCore* core, const std::string& text)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// Answers 0 to 15 for a hex digit of either case and -1 for anything else, so callers can test the
// sign.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // The cast to unsigned char matters because tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Fills the one-digit placeholders %1 to %9 from the list, counting from 1. With { "a", "b" }, the
// pattern "%2 calls %1" gives "b calls a". Inserted text is copied whole and not scanned again, so
// a URL containing "%20" passes through unchanged. A placeholder beyond the list yields nothing,
// and a '%' before any other character stays as it is.
std::string replaceArguments(const char* pattern, std::initializer_list<std::string> arguments)
{
    std::vector<std::string> values(arguments);
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        // Reading p[1] stays inside the pattern even at its last character, since it then reads
        // the terminating zero, which is not a digit.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            size_t index = size_t(p[1] - '1');
            if (index < values.size())
                out += values[index];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The scheme's name for error 2156.
std::string schemeName(const std::string& url)
{
    for (const char* scheme : { "https", "http", "ftp" }) {
        // The colon is part of the prefix, so "http" cannot match a longer scheme that begins with
        // the same letters. The comparison is case-sensitive.
        std::string prefix = std::string(scheme) + ":";
        if (url.compare(0, prefix.size(), prefix) == 0)
            return scheme;
    }
    return "<unknown>";
}

std::string portOf(const std::string& url)
{
    size_t authority = url.find("://");
    size_t start = authority == std::string::npos ? 0 : authority + 3;
    // The search begins after "://" so that the slashes of the scheme separator are not taken for
    // the end of the host.
    size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t colon = host.rfind(':');
    return colon == std::string::npos ? std::string() : host.substr(colon + 1);
}

} // namespace

namespace {

// Gathers the two player settings that decide code page handling, so the text functions below
// depend on plain values and not on a core.
CodePageUse codePageUse(PlayerAvmCore& core)
{
    const CorePlayer& player = core.corePlayer();
    return { player.useCodePage(), player.contentVersion() };
}

} // namespace

// Writes ASCII letters and digits as they are and every other byte as '%' with two uppercase hex
// digits. It works on bytes, not characters: "a b" becomes "a%20b", and an e-acute held as the
// UTF-8 bytes C3 A9 becomes "%C3%A9".
std::string escapeMultiByteText(const std::string& text, const CodePageUse& codePage)
{
    static const char hex[] = "0123456789ABCDEF";
    // Both conditions are needed: content of version 5 or lower has its UTF-8 bytes escaped even
    // when the code page flag is set.
    bool toCodePage = codePage.useCodePage && codePage.contentVersion > 5;
    std::string bytes = toCodePage ? services::utf8ToSystemBytes(text) : text;
    std::string out;
    for (unsigned char c : bytes) {
        if (std::isalnum(c)) {
            out += char(c);
            continue;
        }
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Decodes %XX escapes and copies other characters through. Without the code page flag the decoded
// bytes are used directly. With it, content below version 10 has each run of adjacent escapes
// converted by itself, while version 10 and up has the whole result converted once at the end. In
// "%41%42c" the bytes 41 and 42 form one run, "AB", which is closed when 'c' is reached.
std::string unescapeMultiByteText(const std::string& text, const CodePageUse& codePage)
{
    bool runsFromCodePage = codePage.useCodePage && codePage.contentVersion < 10;
    std::string out;
    std::string run;
    // Bytes are collected into a run before conversion because one character of a multi-byte code
    // page may be spread over several escapes; converting byte by byte would break it.
    auto endRun = [&] {
        out += runsFromCodePage ? services::systemBytesToUTF8(run) : run;
        run.clear();
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            endRun();
            out += text[i++];
            continue;
        }
        // An escape cut off by the end of the text reads as -1 here, the same as a bad digit, so
        // the index never passes the text.
        int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            run += char(high * 16 + low);
            i += 3;
        } else {
            // The '%' and the valid digit after it go; the bytes collected so far stay one run.
            i += 1 + (high >= 0 ? 1 : 0);
        }
    }
    // Text that ends in an escape still has a run pending, which would be lost without this call.
    endRun();
    // Here the literal characters go through the conversion along with the decoded bytes. The runs
    // were left unconverted above for these versions, so nothing is converted twice.
    if (codePage.useCodePage && codePage.contentVersion >= 10)
        return services::systemBytesToUTF8(out);
    return out;
}

// Maps a refusal reason to its error number and writes the matching English text to message. The
// result 0 means the reason has no error, and message is then left untouched. The order of
// arguments differs between cases, so each list has to be read against its own pattern.
int32_t securityErrorMessage(int reason, const std::string& apiName, const std::string& callerURL,
    const std::string& targetURL, const std::string& networkingMode, std::string* message)
{
    switch (reason) {
    case 2:
        *message = replaceArguments(
            "Security sandbox violation: %1: %2 cannot access %3.", { apiName, callerURL, targetURL });
        return 2193;
    case 3:
        *message = replaceArguments("Security sandbox violation: %1: %2 cannot access %3. A policy file is required, "
                                    "but the checkPolicyFile flag was not set when this media was loaded.",
            { apiName, callerURL, targetURL });
        return 2122;
    case 4:
        *message = replaceArguments("Security sandbox violation: %1: %2 cannot access %3. No policy files granted "
                                    "access.",
            { apiName, callerURL, targetURL });
        return 2123;
    case 5:
        *message = replaceArguments("ZKT file %1 cannot access local resource %2. Only local-with-filesystem and "
                                    "trusted local ZKT files may access local resources.",
            { callerURL, targetURL });
        return 2148;
    case 6:
        *message = replaceArguments(
            "Local-with-filesystem ZKT file %1 cannot access Internet URL %2.", { callerURL, targetURL });
        return 2028;
    case 7:
        *message = replaceArguments("Forbidden protocol in URL %1.", { targetURL });
        return 2147;
    // Unlike the sandbox cases above, the caller comes first and the API name second. This is the
    // one case that uses networkingMode.
    case 8:
        *message = replaceArguments("Security sandbox violation: %1 cannot call %2 because the HTML/container "
                                    "parameter allowNetworking has the value %3.",
            { callerURL, apiName, networkingMode });
        return 2146;
    case 9:
        *message = replaceArguments("Port %1 may not be accessed using protocol %2. Calling ZKT was %3.",
            { portOf(targetURL), schemeName(targetURL), callerURL });
        return 2156;
    case 10:
        *message = replaceArguments("The method %1 may not be used for browser scripting.  The URL %2 requested by "
                                    "%3 is being ignored.  If you intend to call browser script, use navigateToURL "
                                    "instead.",
            { apiName, targetURL, callerURL });
        return 2169;
    case 11:
        *message = "Certain actions, such as those that display a pop-up window, may only be invoked upon user "
                   "interaction, for example by a mouse click or button press.";
        return 2176;
    default:
        return 0;
    }
}

namespace {

// The message of a refusal as a collector string, made in a frame of its own so that no C++
// string lives on once the error is thrown.
[[gnu::noinline]] pondrak::String* securityErrorText(PlayerAvmCore& core, int reason, const char* apiName,
    const char* callerURL, const char* targetURL, const char* networkingMode, int32_t* number)
{
    // The C string parameters become std::string for the next call, so none of them may be null.
    std::string message;
    *number = securityErrorMessage(reason, apiName, callerURL, targetURL, networkingMode, &message);
    return *number ? newString(&core, message) : nullptr;
}

} // namespace

// Constructs an error of the given built-in class with the message and number as its two
// arguments, then throws it. The first slot of argv is the receiver and is not counted in the 2.
// The text is dereferenced, so it must not be null. Taking a collector string instead of a
// std::string leaves this frame nothing to destroy when the throw leaves it.
void throwErrorWithText(PlayerAvmCore& core, pondrak::BuiltinClassId cls, int32_t number, pondrak::String* text)
{
    pondrak::Atom argv[] = { pondrak::nullObjectAtom, text->toAtom(), pondrak::AvmCore::intToAtom(number) };
    core.throwAtom(core.toplevel()->builtinClass(cls)->construct(2, argv));
}

// Returns normally when the reason maps to no error, so a caller cannot assume that control ends
// here.
void throwSecurityError(PlayerAvmCore& core, int reason, const char* apiName, const char* callerURL,
    const char* targetURL, const char* networkingMode)
{
    int32_t number = 0;
    pondrak::String* text = securityErrorText(core, reason, apiName, callerURL, targetURL, networkingMode, &number);
    if (number)
        throwErrorWithText(core, pondrak::BuiltinClassId::SecurityError, number, text);
}

} // namespace player

// The natives are defined by their qualified names, which is how the build finds those written.

// FIXME: true for 7264818 once the core keeps its compatibility flags (the flag of value 2).
bool player::libraryWatson(pondrak::ScriptObject*, int32_t value)
{
    (void)value;
    return false;
}

// FIXME: the system code page conversion when the player's code page flag is set.
pondrak::String* player::libraryEscapeMultiByte(pondrak::ScriptObject*, pondrak::String* value)
{
    player::PlayerAvmCore* core = player::activeCore();
    return player::newString(
        core, player::escapeMultiByteText(player::textOrUndefined(value), player::codePageUse(*core)));
}

pondrak::String* player::libraryUnescapeMultiByte(pondrak::ScriptObject*, pondrak::String* value)
{
    player::PlayerAvmCore* core = player::activeCore();
    return player::newString(
        core, player::unescapeMultiByteText(player::textOrUndefined(value), player::codePageUse(*core)));
}

// Answers a new byte array of count random bytes, or null for a count of zero. Counts above 1024
// are refused with an invalid parameter error.
pondrak::Atom player::libraryGenerateRandomBytes(pondrak::ScriptObject*, uint32_t count)
{
    player::PlayerAvmCore* core = player::activeCore();
    if (count == 0)
        return pondrak::nullObjectAtom;
    // This has to come before getrandom, which writes count bytes into a buffer of fixed size. It
    // relies on throwError not returning.
    if (count > player::kMaxRandomBytes)
        core->toplevel()->throwError(pondrak::kInvalidParameterError);
    uint8_t random[player::kMaxRandomBytes];
    ssize_t got = getrandom(random, count, 0);
    // The sign is tested before the cast to size_t below. A failed call thus reports out of
    // memory, while a short read reports an invalid parameter.
    if (got < 0)
        core->toplevel()->throwError(pondrak::kOutOfMemoryError);
    if (size_t(got) != count)
        core->toplevel()->throwError(pondrak::kInvalidParameterError);
    pondrak::Atom argv[] = { pondrak::nullObjectAtom };
    auto* bytes = static_cast<pondrak::ByteArrayObject*>(
        pondrak::atomPointer(core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->construct(0, argv)));
    for (uint32_t i = 0; i < count; ++i)
        bytes->writeByte(random[i]);
    return bytes->toAtom();
}

// With a debugger attached the script stops here as at a breakpoint; without one nothing happens.
void player::libraryEnterDebugger(pondrak::ScriptObject*)
{
    if (player::PlayerDebuggerGlue* glue = player::activeCore()->playerDebugger())
        glue->enter();
}

// There is no return statement: the function depends on the throw to leave it.
pondrak::String* player::libraryPPExecute(pondrak::ScriptObject*, pondrak::String*)
{
    player::activeCore()->toplevel()->throwIllegalOperationError(player::kAuthoringOnlyError);
}

void player::libraryPPEndCommand(pondrak::ScriptObject*, bool, pondrak::String*)
{
    player::activeCore()->toplevel()->throwIllegalOperationError(player::kAuthoringOnlyError);
}

void player::libraryProfile(pondrak::ScriptObject*, bool)
{
}

void player::libraryShowRedrawRegions(pondrak::ScriptObject*, bool on, uint32_t color)
{
    player::CorePlayerServices* services = player::activeCore()->corePlayer().services();
    // The top byte of the color is forced to FF, whatever the script passed: 0x00FF00 becomes
    // 0xFF00FF00. Without player services the call does nothing.
    if (services)
        services->setRedrawRegions(on, color | 0xFF000000u);
}

namespace player {

namespace {

// The networking mode in which navigate refuses before looking at anything else in the request.
constexpr uint32_t kNetworkingNone = 2;

// A text field of the request, empty when it is null.
std::string textOf(pondrak::String* text)
{
    return text ? utf8TextOf(text) : std::string();
}

// Answers null both for a null object and for an object of another class. The two natives test
// this once at their start; navigate and send then dereference the result without testing again.
URLRequestObject* requestOf(pondrak::ScriptObject* object)
{
    return dynamic_cast<URLRequestObject*>(object);
}

} // namespace

} // namespace player

namespace player {

namespace {

// What navigation decided: nothing to throw (number 0), or the error to throw.
struct NavigationOutcome {
    // Names the class to throw when number is not zero. With number zero it matters only to send,
    // which sets Error to mark that no stream source took the request.
    pondrak::BuiltinClassId errorClass;
    int32_t number;
    // A collector string, so it can outlive the frame that made it. It is set whenever number is
    // not zero.
    pondrak::String* text;
};

// Checks the request and queues it. The C++ strings it uses end with this frame, before the
// native throws what it answers.
[[gnu::noinline]] NavigationOutcome navigate(
    PlayerAvmCore* core, pondrak::ScriptObject* request, pondrak::String* window)
{
    using pondrak::BuiltinClassId;
    CorePlayer& corePlayer = core->corePlayer();
    CorePlayerServices* services = corePlayer.services();
    std::string url = textOf(requestOf(request)->get_url());
    std::string caller = corePlayer.movieUrl();
    // The mode name serves only as text for the message of reason 8; the decision itself uses the
    // numeric mode.
    const char* mode = services ? services->networkingModeName() : "all";
    NavigationOutcome outcome { BuiltinClassId::SecurityError, 0, nullptr };
    // The order of the checks decides which error a script sees when several apply: networking
    // mode, digest, asfunction, missing queue, then the host's load check.
    if (services && services->networkingMode() == kNetworkingNone) {
        outcome.text = securityErrorText(*core, 8, "navigateToURL", caller.c_str(), url.c_str(), mode, &outcome.number);
        return outcome;
    }
    if (requestOf(request)->hasDigest())
        return { BuiltinClassId::IOError, player::kDigestNotSupportedError,
            newString(core, "The digest property is not supported by this load operation.") };
    std::string rest;
    if (URLRequestQueue::asfunctionCall(url, &rest))
        return { BuiltinClassId::SecurityError, player::kAsfunctionRefusedError,
            newString(core,
                "Rejecting URL " + url
                    + " because the 'asfunction:' protocol may only be used for link targets, not for networking "
                      "APIs.") };
    URLRequestQueue* queue = services ? services->urlRequests() : nullptr;
    if (!queue)
        return { BuiltinClassId::IOError, player::kNavigateFailedError,
            newString(core, "An error occurred navigating to the URL " + url + ".") };
    int reason = queue->host().checkLoadURL(url, 0, 5);
    // Answers 0 and 1 let the request through. From 2 up the value is the reason number that
    // securityErrorMessage understands.
    if (reason >= 2) {
        outcome.text
            = securityErrorText(*core, reason, "navigateToURL", caller.c_str(), url.c_str(), mode, &outcome.number);
        return outcome;
    }
    auto made = std::make_unique<URLRequest>();
    made->url = url;
    // A null window opens "_blank"; an empty string is passed on as given.
    made->target = window ? utf8TextOf(window) : std::string("_blank");
    made->requesterURL = caller;
    // The queue takes ownership of the request. The native returns without waiting for the
    // navigation, and the outcome still holds number 0.
    queue->enqueue(std::move(made));
    return outcome;
}

// Checks the request and hands it to the host's stream source, which queues the stream for
// the next URL step. A request with no stream source to go through names the stream class
// that would carry it, which scripts do not have.
[[gnu::noinline]] NavigationOutcome send(PlayerAvmCore* core, pondrak::ScriptObject* request, pondrak::String* text)
{
    using pondrak::BuiltinClassId;
    CorePlayer& corePlayer = core->corePlayer();
    CorePlayerServices* services = corePlayer.services();
    if (requestOf(request)->hasDigest())
        return { BuiltinClassId::IOError, player::kDigestNotSupportedError,
            newString(core, "The digest property is not supported by this load operation.") };
    URLSendRequest made;
    made.url = textOf(requestOf(request)->get_url());
    std::string caller = corePlayer.movieUrl();
    const char* mode = services ? services->networkingModeName() : "all";
    NavigationOutcome outcome { BuiltinClassId::SecurityError, 0, nullptr };
    // Without the host's load check nothing is sent: the refusal is a sandbox violation.
    URLRequestQueue* queue = services ? services->urlRequests() : nullptr;
    // With no queue the reason is set to 2, which securityErrorMessage turns into error 2193.
    int reason = queue ? queue->host().checkLoadURL(made.url, 0, 1) : 2;
    if (reason >= 2) {
        outcome.text = securityErrorText(*core, reason, "sendToURL", caller.c_str(), made.url.c_str(), mode, &outcome.number);
        return outcome;
    }
    pondrak::String* method = requestOf(request)->get_method();
    made.method = method ? utf8TextOf(method) : std::string("GET");
    made.contentType = textOf(requestOf(request)->get_contentType());
    pondrak::Atom data = requestOf(request)->get_data();
    // Byte data wins over text, and librarySendToURL leaves text null in that case. When the data
    // is null or undefined neither branch runs, and the body stays empty.
    if (auto* bytes = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(data))) {
        const uint8_t* start = bytes->store().data();
        // The bytes are copied from the start of the store over its full length, so later writes
        // to the array do not change the body.
        made.body.assign(start, start + bytes->store().length());
    } else if (text) {
        std::string body = utf8TextOf(text);
        made.body.assign(body.begin(), body.end());
    }
    // Number stays 0 here, so this is not reported as a numbered error; the caller recognises it
    // by the class alone.
    if (!services || !services->sendToURL(made))
        outcome.errorClass = BuiltinClassId::Error;
    return outcome;
}

} // namespace

} // namespace player

void player::librarySendToURL(pondrak::ScriptObject*, pondrak::ScriptObject* request)
{
    player::PlayerAvmCore* core = player::activeCore();
    if (!player::requestOf(request))
        core->toplevel()->throwTypeErrorNamed(pondrak::kNullParameterError, "request");
    // Data other than bytes is sent as its text; its conversion may run script and throw, so it
    // happens here, before anything with a destructor is alive.
    pondrak::Atom data = player::requestOf(request)->get_data();
    pondrak::String* text = nullptr;
    // Null and undefined are skipped so that they do not turn into the words "null" or "undefined"
    // in the body.
    if (!pondrak::isNullOrUndefined(data) && !dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(data)))
        text = core->atomToString(data);
    player::NavigationOutcome outcome = player::send(core, request, text);
    // The number is tested before the class, since Error has its special meaning only when no
    // number is set.
    if (outcome.number)
        player::throwErrorWithText(*core, outcome.errorClass, outcome.number, outcome.text);
    if (outcome.errorClass == pondrak::BuiltinClassId::Error)
        pondrak::throwNotImplemented("URLStream");
}

void player::libraryNavigateToURL(pondrak::ScriptObject*, pondrak::ScriptObject* request, pondrak::String* window)
{
    player::PlayerAvmCore* core = player::activeCore();
    // The type test also catches objects that are not URL requests, so these get the same null
    // parameter error as a missing request.
    if (!player::requestOf(request))
        core->toplevel()->throwTypeErrorNamed(pondrak::kNullParameterError, "request");
    // By the time navigate has returned, its strings are destroyed and only collector values
    // remain, so the throw below skips no destructor.
    player::NavigationOutcome outcome = player::navigate(core, request, window);
    if (outcome.number)
        player::throwErrorWithText(*core, outcome.errorClass, outcome.number, outcome.text);
}

#include "player/library/natives/RequestFields.h"

#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "player/script/ScriptLoaders.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <string>
#include <strings.h>
#include <vector>

namespace pondrak::playerlib {

namespace {

// The running code's toplevel, which the request's properties are read through; the core's own
// when no code runs.
Toplevel* runningToplevel(player::PlayerAvmCore* core)
{
    Toplevel* running = api::display::toplevelOfRunningCode(core);
    return running ? running : core->toplevel();
}

// Keeps a text in a slot of the record: a frame of its own makes the string.
[[gnu::noinline]] void keepText(std::string& slot, String* text)
{
    slot = text ? player::PlayerAvmCore::utf8(text) : std::string();
}

[[gnu::noinline]] void keepBody(std::vector<uint8_t>& body, ByteArrayObject* bytes, String* text)
{
    if (bytes) {
        body.assign(bytes->store().data(), bytes->store().data() + bytes->get_length());
        return;
    }
    std::string utf8 = player::PlayerAvmCore::utf8(text);
    body.assign(utf8.begin(), utf8.end());
}

// Appends "Name: value" and CR LF. A name that is empty or holds a colon, and a name or value
// that would break the line (CR, LF or NUL), would smuggle header lines of its own: such a
// header is not sent.
[[gnu::noinline]] void keepHeader(std::string& headerText, String* name, String* value)
{
    std::string nameText = player::PlayerAvmCore::utf8(name);
    std::string valueText = player::PlayerAvmCore::utf8(value);
    auto breaksLine = [](const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; };
    if (nameText.empty() || nameText.find(':') != std::string::npos || breaksLine(nameText) || breaksLine(valueText))
        return;
    headerText += nameText + ": " + valueText + "\r\n";
}

[[gnu::noinline]] bool isGetMethod(String* method)
{
    std::string text = player::PlayerAvmCore::utf8(method);
    return text == "GET" || text == "get";
}

[[gnu::noinline]] void keepLoadingURL(std::string& out, String* url, String* query)
{
    out = player::PlayerAvmCore::utf8(url);
    if (!query)
        return;
    if (out.find('?') == std::string::npos)
        out += '?';
    out += player::PlayerAvmCore::utf8(query);
}

} // namespace

bool isTextAtom(Atom atom)
{
    return atom != nullObjectAtom && atom != undefinedAtom && atom != nullStringAtom;
}

void readRequestFields(player::LoaderRequest& out, ScriptObject* request, player::PlayerAvmCore& playerCore)
{
    constexpr uint32_t kMostHeaders = 1000;
    player::PlayerAvmCore* core = &playerCore;
    Toplevel* toplevel = runningToplevel(core);
    out = player::LoaderRequest {};
    Atom method = player::eventVariable(request, "method");
    if (isTextAtom(method))
        keepText(out.method, core->atomToString(method));
    Atom contentType = player::eventVariable(request, "contentType");
    if (isTextAtom(contentType))
        keepText(out.contentType, core->atomToString(contentType));
    Atom data = player::eventVariable(request, "data");
    if (isTextAtom(data) && strcasecmp(out.method.c_str(), "GET") != 0) {
        auto* bytes = dynamic_cast<ByteArrayObject*>(api::display::objectOfAtom(data));
        keepBody(out.body, bytes, bytes ? nullptr : core->atomToString(data));
    }
    ScriptObject* headers = api::display::objectOfAtom(player::eventVariable(request, "requestHeaders"));
    if (!headers)
        return;
    double count = core->atomToNumber(toplevel->getPublicProperty(headers->toAtom(), core->internConstantStringLatin1("length")));
    for (uint32_t index = 0; index < kMostHeaders && index < count; ++index) {
        ScriptObject* header = api::display::objectOfAtom(headers->getUintProperty(index));
        if (!header)
            continue;
        Atom name = toplevel->getPublicProperty(header->toAtom(), core->internConstantStringLatin1("name"));
        Atom value = toplevel->getPublicProperty(header->toAtom(), core->internConstantStringLatin1("value"));
        if (isTextAtom(name) && isTextAtom(value))
            keepHeader(out.headerText, core->atomToString(name), core->atomToString(value));
    }
}


void readLoadingURL(std::string& out, ScriptObject* request, player::PlayerAvmCore& playerCore)
{
    player::PlayerAvmCore* core = &playerCore;
    Atom url = player::eventVariable(request, "url");
    if (!isTextAtom(url))
        runningToplevel(core)->throwNullArgumentError("url");
    String* query = nullptr;
    Atom data = player::eventVariable(request, "data");
    Atom method = player::eventVariable(request, "method");
    if (!isNullOrUndefined(data) && isTextAtom(method) && isGetMethod(core->atomToString(method)))
        query = core->atomToString(data);
    keepLoadingURL(out, core->atomToString(url), query);
}

} // namespace pondrak::playerlib

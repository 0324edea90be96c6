// System.capabilities and the server string that reports the same facts in URL form.
#include "foundation/text/GlimtString.h"
#include "foundation/text/TextUtils.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"

#include <string>

namespace legacy {

namespace {

// The script object's "version" member gets this text as it stands; the server string carries it
// escaped, as "IOS%2033%2C1%2C1%2C345".
constexpr const char* kPlayerVersion = "IOS 33,1,1,345";

// A field that `fillRecord` does not set keeps the default written here. `buildServerString` and
// `capabilitiesNative` each list the fields by hand, so a field added here is reported by neither
// until it is added there too.
struct CapabilitiesRecord {
    bool hasAudio { true };
    bool hasStreamingAudio { true };
    bool hasStreamingVideo { true };
    bool hasEmbeddedVideo { true };
    bool hasMP3 { true };
    bool hasAudioEncoder { true };
    bool hasVideoEncoder { true };
    bool hasAccessibility { false };
    bool hasPrinting { false };
    bool hasScreenPlayback { false };
    bool hasScreenBroadcast { false };
    bool isDebugger { false };
    const char* playerType { "Desktop" };
    bool avHardwareDisable { false };
    bool localFileReadDisable { false };
    bool windowlessDisable { true };
    bool hasTLS { false };
    const char* maxLevelIDC { "5.1" };
    // Reported only as a member of the script object; the server string has no key for it.
    bool isEmbeddedInPradelo { false };
    int screenDPI { 72 };
};

// The administrator's settings, TLS and the screen's density come from the player around the
// engine; the rest is fixed for this player.
CapabilitiesRecord fillRecord(const CorePlayer* player)
{
    // The record is built anew on each call, so a setting that changes in the player shows in the
    // next server string or capabilities object.
    CapabilitiesRecord record;
    record.isDebugger = player->isDebuggerPlayer();
    CorePlayer::PlatformFacts facts = player->platformFacts();
    record.avHardwareDisable = facts.avHardwareDisabled;
    record.localFileReadDisable = facts.localFileReadDisabled;
    record.hasTLS = facts.hasTLS;
    record.screenDPI = facts.screenDPI;
    return record;
}

// Makes one pass over the input and does not scan the text it puts in, so a replacement that
// contains `from` is not expanded again.
std::string replaceAll(std::string text, char from, const char* to)
{
    std::string out;
    for (char c : text) {
        if (c == from)
            out += to;
        else
            out += c;
    }
    return out;
}

} // namespace

void CorePlayer::buildServerString()
{
    std::string platform = replaceAll(platformServerString(rootContentVersion()), ' ', "%20");
    // The order of the two passes does not matter: "%20" holds no comma and "%2C" holds no space.
    std::string version = replaceAll(replaceAll(kPlayerVersion, ' ', "%20"), ',', "%2C");
    CapabilitiesRecord r = fillRecord(this);
    foundation::GlimtString text;
    // Values are matched to the keys by position, so a key and its argument must be added or moved
    // together. Nothing stands between the two strings after "V=": the platform's text follows the
    // version directly.
    text.format("A=%b&SA=%b&SV=%b&EV=%b&MP3=%b&AE=%b&VE=%b&ACC=%b&PR=%b&SP=%b&SB=%b&DEB=%b&V=%s%s&PT=%s&AVD=%b"
                "&LFD=%b&WD=%b&TLS=%b&ML=%s&DP=%d",
        r.hasAudio, r.hasStreamingAudio, r.hasStreamingVideo, r.hasEmbeddedVideo, r.hasMP3, r.hasAudioEncoder,
        r.hasVideoEncoder, r.hasAccessibility, r.hasPrinting, r.hasScreenPlayback, r.hasScreenBroadcast,
        r.isDebugger, version.c_str(), platform.c_str(), r.playerType, r.avHardwareDisable, r.localFileReadDisable,
        r.windowlessDisable, r.hasTLS, r.maxLevelIDC, r.screenDPI);
    m_serverString = text.text();
}

// Leading whitespace and letter case are ignored, so "  print:x" counts. The colon belongs to each
// prefix, which is why "Print:" does not cover "PrintAsBitmap:" and both are tested.
bool isPrintCommand(const char* text)
{
    const char* command = foundation::skipWhitespace(text);
    return foundation::skipPrefixNoCase(command, "Print:") || foundation::skipPrefixNoCase(command, "PrintAsBitmap:");
}

// Method 1 answers the number 40 and touches no object. Method 0 fills in `this`; another id, or a
// `this` that is not an object, leaves everything unchanged.
void capabilitiesNative(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (call.methodId == 1) {
        call.result.initNumber(player, 40);
        return;
    }
    ScriptObject* self = call.methodId == 0 ? call.thisValue.getObject() : nullptr;
    if (!self)
        return;
    CapabilitiesRecord r = fillRecord(player);
    int version = player->calcContentVersion();
    // Must run before `serverString()` is read below, or the object would get the text of an
    // earlier build, or none.
    player->buildServerString();
    auto setText = [&](const char* name, const char* text) {
        ScriptAtom value;
        value.initString(player, text, version);
        self->setVariableByName(name, value, 0);
    };
    auto setFlag = [&](const char* name, bool flag) {
        ScriptAtom value;
        value.initBoolean(flag);
        self->setVariableByName(name, value, 0);
    };
    setText("serverString", player->serverString().c_str());
    setText("version", kPlayerVersion);
    const std::pair<const char*, bool> flags[] = { { "hasAudio", r.hasAudio },
        { "hasStreamingAudio", r.hasStreamingAudio }, { "hasStreamingVideo", r.hasStreamingVideo },
        { "hasEmbeddedVideo", r.hasEmbeddedVideo }, { "hasMP3", r.hasMP3 }, { "hasAudioEncoder", r.hasAudioEncoder },
        { "hasVideoEncoder", r.hasVideoEncoder }, { "hasAccessibility", r.hasAccessibility },
        { "hasPrinting", r.hasPrinting }, { "hasScreenPlayback", r.hasScreenPlayback },
        { "hasScreenBroadcast", r.hasScreenBroadcast }, { "isDebugger", r.isDebugger } };
    for (const auto& flag : flags)
        setFlag(flag.first, flag.second);
    setText("playerType", r.playerType);
    setFlag("avHardwareDisable", r.avHardwareDisable);
    setFlag("localFileReadDisable", r.localFileReadDisable);
    setFlag("windowlessDisable", r.windowlessDisable);
    setFlag("hasTLS", r.hasTLS);
    setText("maxLevelIDC", r.maxLevelIDC);
    setFlag("isEmbeddedInPradelo", r.isEmbeddedInPradelo);
    self->setVariableByName("screenDPI", player->newNumberAtom(r.screenDPI), 0);
    // Comes after the common members are set, and takes the root content's version, not the
    // `version` used for the strings above.
    player->addPlatformCapabilities(self, player->rootContentVersion());
}

} // namespace legacy

// Classes 2150 and 2151: the text rendering settings of legacy content (anti-aliasing tables of
// fonts, the anti-alias override, the maximum level and the display mode), over the settings the
// display list keeps per movie.
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/TextRenderSettings.h"

#include <algorithm>
#include <string>
#include <vector>

namespace legacy {

namespace {

enum TextRendererMethod : int64_t {
    kSetTable = 0,
    kSetTableAlias = 1,
    kAntiAliasType = 2,
    kSetAntiAliasType = 3,
    kMaxLevel = 4,
    kSetMaxLevel = 5,
    kDisplayMode = 10,
    kSetDisplayMode = 11,
};

const char* const kStyleNames[] = { "normal", "bold", "italic", "bolditalic" };

// The index of the text among the style names; 0 (regular) when it is none of them.
int32_t styleIndex(const std::string& text)
{
    for (int32_t i = 0; i < 4; ++i) {
        if (text == kStyleNames[i])
            return i;
    }
    return 0;
}

// A member of a table element replaces the entry's value only when it holds a number.
void readNumberMember(CorePlayer* player, ScriptObject* element, const char* name, float* value)
{
    ScriptAtom member;
    if (player->getMemberByName(element, name, &member) && member.isNumber())
        *value = static_cast<float>(member.getNumber());
}

// The entries of a table given as an array: one per element that is an object, from the default
// entry of the colour class with the element's numbers in place. Elements past the last one
// present are holes, however large a script set the length.
std::vector<TextRenderTableEntry> tableEntries(CorePlayer* player, ScriptObject* array, int32_t colorType)
{
    std::vector<TextRenderTableEntry> entries;
    int32_t count = array->presentLength();
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom element;
        if (!array->getElement(i, &element) || element.getType() != kTypeObject)
            continue;
        TextRenderTableEntry entry;
        entry.colorType = colorType;
        readNumberMember(player, element.getObject(), "fontSize", &entry.fontSize);
        readNumberMember(player, element.getObject(), "insideCutoff", &entry.insideCutoff);
        readNumberMember(player, element.getObject(), "outsideCutoff", &entry.outsideCutoff);
        entries.push_back(entry);
    }
    return entries;
}

// The settings a method acts on; without any the player raises its "not built" error.
TextRenderSettings* settingsOrRaise(CorePlayer* player, ScriptThread* timeline)
{
    TextRenderSettings* settings = player->textRenderSettings(timeline);
    if (!settings)
        player->raiseNotImplemented("TextRenderer");
    return settings;
}

void setTable(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // Calls with other arguments change nothing.
    if (call.argc < 4 || !call.args[0].isString() || !call.args[1].isString() || !call.args[2].isString()
        || call.args[3].getType() != kTypeObject)
        return;
    TextRenderSettings* settings = settingsOrRaise(player, nullptr);
    if (!settings)
        return;
    int32_t style = styleIndex(textOfValue(player, call.args[1]));
    int32_t colorType = textOfValue(player, call.args[2]) == "light" ? 1 : 0;
    settings->setLegacyTable(textOfValue(player, call.args[0]), style, tableEntries(player, call.args[3].getObject(), colorType));
}

void setAntiAliasType(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    player->toStringIfObject(call.args[0]);
    // The calling timeline's movie takes the setting; the player's own without one.
    TextRenderSettings* settings = settingsOrRaise(player, call.target);
    if (!settings)
        return;
    std::string name = textOfValue(player, call.args[0]);
    settings->setAntiAliasOverride(name == "on" ? 1 : name == "default" ? TextRenderSettings::kOverrideDefault : 0);
}

void setMaxLevel(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    player->toNumberIfObject(call.args[0]);
    TextRenderSettings* settings = settingsOrRaise(player, nullptr);
    if (!settings)
        return;
    // Truncated toward zero; a value no unsigned integer holds names no level.
    double level = player->toNumber(call.args[0]);
    if (!(level >= 0 && level < 4294967296.0))
        return;
    settings->setMaxLevel(static_cast<int32_t>(std::min(level, 2147483647.0)));
}

} // namespace

void textRendererNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kSetTable:
    case kSetTableAlias:
        setTable(call);
        return;
    case kAntiAliasType:
        if (TextRenderSettings* settings = settingsOrRaise(player, nullptr)) {
            int32_t value = settings->antiAliasOverride();
            const char* name = value == TextRenderSettings::kOverrideDefault ? "default" : value == 1 ? "on" : "off";
            call.result.initString(player, name, player->calcContentVersion());
        }
        return;
    case kSetAntiAliasType:
        setAntiAliasType(call);
        return;
    case kMaxLevel:
        if (TextRenderSettings* settings = settingsOrRaise(player, nullptr))
            call.result.initInt(settings->maxLevel(), player);
        return;
    case kSetMaxLevel:
        setMaxLevel(call);
        return;
    case kDisplayMode:
        call.result.initString(player, "crt", player->calcContentVersion());
        return;
    case kSetDisplayMode:
        if (call.argc == 1 && call.args[0].isString())
            player->useGrayscaleTextOutput();
        return;
    default:
        return;
    }
}

} // namespace legacy

// The compiled methods of the player library's Stage: the settings it keeps, the frame rate
// of the player, and the render request.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayList.h"
#include "movie/display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/view/PlayerInput.h"
#include "player/view/View.h"
#include "player/script/PlayerToplevel.h"
#include "player/security/SecurityContext.h"
#include "shared/messages/PlayerErrors.h"
#include "player/core/PlayerTelemetry.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "vm/core/StackString.h"
#include "vm/library/CoreClasses.h"
#include "vm/core/String.h"

#include <cctype>
#include <cmath>
#include <string>

namespace pondrak::playerlib {

using api::display::Field;

namespace {

// The scale mode and the alignment share the one StageFlags field: the low four bits hold the
// mode, and each of the next four bits stands for one side. A setter for one half must therefore
// carry the other half over. For example 0x53 is mode 3 (noScale) with left (0x10) and top (0x40).
constexpr uint32_t kScaleModeBits = 0x0F;
constexpr uint32_t kAlignLeft = 0x10;
constexpr uint32_t kAlignRight = 0x20;
constexpr uint32_t kAlignTop = 0x40;
constexpr uint32_t kAlignBottom = 0x80;

// The values are stored as they are in the bits of kScaleModeBits, so a new entry must stay within
// 0x0F or it would spill into the alignment. The entry with null text ends the table.
constexpr player::EnumEntry kScaleModes[] = {
    { "showAll", 0 },
    { "noBorder", 1 },
    { "exactFit", 2 },
    { "noScale", 3 },
    { nullptr, 0 },
};

// The quality names and their values: the low three bits the level, bit 3 automatic,
// bit 4 best, bit 5 linear.
constexpr player::EnumEntry kQualities[] = {
    { "LOW", 0 },
    { "MEDIUM", 1 },
    { "HIGH", 2 },
    { "AUTOLOW", 8 },
    { "AUTOMEDIUM", 9 },
    { "AUTOHIGH", 10 },
    { "BEST", 18 },
    { "8X8", 19 },
    { "16X16", 20 },
    { "8X8LINEAR", 51 },
    { "16X16LINEAR", 52 },
    { nullptr, 0 },
};

// The signed conversion loses no bits: a stored 0xFFFFFFFF comes out as -1, and the cast turns it
// back into 0xFFFFFFFF.
uint32_t stageUint(ScriptObject* stage, Field field, MethodEnv* env)
{
    return uint32_t(env->toplevel()->core()->atomToInt32(eventsOf(env).field(stage, field)));
}

void setStageUint(ScriptObject* stage, Field field, uint32_t value, MethodEnv* env)
{
    eventsOf(env).setField(stage, field, AvmCore::uintToAtom(value));
}

// A changed scale mode or alignment places the stage in its view again.
void setStageFlags(ScriptObject* stage, uint32_t flags, MethodEnv* env)
{
    // Setting the value that is already stored stops here, so the view is not asked to place the
    // stage again for nothing.
    if (stageUint(stage, Field::StageFlags, env) == flags)
        return;
    setStageUint(stage, Field::StageFlags, flags, env);
    player::PlayerAvmCore* core = playerCore(env);
    // Only the stage that the player itself holds moves the view, and only once there is an input
    // object; otherwise the flags are just stored.
    if (core->input() && stage == core->stageIfMade())
        core->input()->updateStageTransform(flags);
}

std::string upperAscii(String* text)
{
    StackUTF8String utf8(text);
    std::string upper(utf8.c_str(), size_t(utf8.length()));
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which the bytes of non-ASCII UTF-8 text are where char is signed.
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

String* literal(MethodEnv* env, const char* text)
{
    return env->toplevel()->core()->internConstantStringLatin1(text);
}

// The Stage's owner check: the calling code must reach the context of the player's root movie,
// else SecurityError 2070 with both URLs. Without either context there is nobody to refuse.
void requireOwnerPermissions(MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    // The first timeline is taken as the root movie. With no timeline yet, the root and so the
    // owner stay null, and the check below lets the call through.
    const std::vector<movie::ScriptThread*>& roots = core->corePlayer().timelines();
    const movie::ScriptPlayer* root = roots.empty() ? nullptr : roots.front()->movie();
    player::SecurityContext* owner = root ? core->securityContextOf(*root) : nullptr;
    player::SecurityContext* caller = core->callerSecurityContext();
    player::PlayerToplevel toplevel(*core);
    if (!owner || !caller || toplevel.canAccess(caller, owner))
        return;
    core->throwFormattedError(BuiltinClassId::SecurityError, player::kStageOwnedByOtherError, { toplevel.urlOf(caller), toplevel.urlOf(owner) });
}

} // namespace

Atom glimt_display_Stage_iinit(ScriptObject* receiver, MethodEnv* env)
{
    api::display::DisplayTree(eventsOf(env)).initContainer(receiver, builtinClassOf(env, BuiltinClassId::Array));
    // A new stage is opaque white and has quality 2, which reads back as "HIGH". The player adopts
    // the stage last, when these fields already hold their defaults.
    setStageUint(receiver, Field::StageColor, 0xFFFFFFFF, env);
    setStageUint(receiver, Field::StageQuality, 2, env);
    eventsOf(env).setField(receiver, Field::StageFocusRect, trueAtom);
    playerCore(env)->adoptStage(receiver);
    return undefinedAtom;
}

double glimt_display_Stage_get_frameRate(ScriptObject*, MethodEnv* env)
{
    // The rate belongs to the player and not to the Stage object, so the receiver is not used.
    // Reading it needs no owner permission, while setting it does.
    return playerCore(env)->corePlayer().frameRate();
}

// The rate is kept within 0.01 and 1000 frames per second; NaN passes as it is.
Atom glimt_display_Stage_set_frameRate(ScriptObject*, double rate, MethodEnv* env)
{
    requireOwnerPermissions(env);
    // Both comparisons are false for NaN, which is how it gets through. A rate of 0 or -5 becomes
    // 0.01, and 5000 becomes 1000.
    if (rate <= 0)
        rate = 0.01;
    else if (rate >= 1000)
        rate = 1000;
    player::CorePlayer& player = playerCore(env)->corePlayer();
    // The order matters: the running frame timer is stopped before the rate changes, and the frame
    // clock is reset last, when the player already holds the new rate.
    player.stopFrameTimerOnce();
    player.setFrameRateValue(rate);
    // The metric carries the rate after the limits above, not the number the script passed, and is
    // written only while telemetry is active.
    if (player::PlayerTelemetry* telemetry = player.telemetry(); telemetry && telemetry->isActive())
        telemetry->writeMetric(".as.framerate", rate);
    player.resetFrameClock();
    return undefinedAtom;
}

uint32_t glimt_display_Stage_get_color(ScriptObject* receiver, MethodEnv* env)
{
    return stageUint(receiver, Field::StageColor, env);
}

Atom glimt_display_Stage_set_color(ScriptObject* receiver, uint32_t color, MethodEnv* env)
{
    requireOwnerPermissions(env);
    // The top byte is forced to 0xFF, so an alpha given by the script is dropped: 0x00123456 is
    // stored, and read back, as 0xFF123456.
    setStageUint(receiver, Field::StageColor, color | 0xFF000000, env);
    return undefinedAtom;
}

String* glimt_display_Stage_get_quality(ScriptObject* receiver, MethodEnv* env)
{
    requireOwnerPermissions(env);
    uint32_t quality = stageUint(receiver, Field::StageQuality, env);
    // Only the level in the low three bits picks the name, so the automatic and linear variants
    // read back as their plain level. "AUTOHIGH" is 10, and 10 & 7 is 2, which gives "HIGH";
    // "8X8LINEAR" is 51, and 51 & 7 is 3, which gives "8X8".
    switch (quality & 7) {
    case 0:
        return literal(env, "LOW");
    case 1:
        return literal(env, "MEDIUM");
    case 2:
        // "HIGH" (2) and "BEST" (18) have the same level, and bit 4 alone tells them apart. The
        // bit is also set in 19 and 20, but those have levels of their own.
        return literal(env, (quality & 0x10) ? "BEST" : "HIGH");
    case 3:
        return literal(env, "8X8");
    case 4:
        return literal(env, "16X16");
    // Levels 5 to 7 have no entry in kQualities, so the setter cannot store them.
    default:
        return nullptr;
    }
}

// Compared without regard to ASCII case; an unknown name changes nothing.
Atom glimt_display_Stage_set_quality(ScriptObject* receiver, String* quality, MethodEnv* env)
{
    requireOwnerPermissions(env);
    // The null check has to come before upperAscii, which reads the text. The owner check comes
    // earlier still, so a caller without permission gets the SecurityError even for a null name.
    if (!quality)
        env->toplevel()->throwNullArgumentError("quality");
    std::string upper = upperAscii(quality);
    for (const player::EnumEntry* entry = kQualities; entry->text; ++entry) {
        // The whole name must match, and the value is stored with its automatic, best and linear
        // bits, although the getter shows little of them.
        if (upper == entry->text) {
            setStageUint(receiver, Field::StageQuality, uint32_t(entry->value), env);
            break;
        }
    }
    return undefinedAtom;
}

String* glimt_display_Stage_get_align(ScriptObject* receiver, MethodEnv* env)
{
    requireOwnerPermissions(env);
    uint32_t flags = stageUint(receiver, Field::StageFlags, env);
    std::string letters;
    // The letters come out in the fixed order T, B, L, R, whatever order they were set in: "RT"
    // reads back as "TR". Opposite sides can both be set, and without any side the text is empty.
    if (flags & kAlignTop)
        letters += 'T';
    if (flags & kAlignBottom)
        letters += 'B';
    if (flags & kAlignLeft)
        letters += 'L';
    if (flags & kAlignRight)
        letters += 'R';
    return env->toplevel()->core()->internStringLatin1(letters.c_str());
}

// Each of the letters L, T, R and B, in either case, sets its side; other characters are
// ignored.
Atom glimt_display_Stage_set_align(ScriptObject* receiver, String* align, MethodEnv* env)
{
    requireOwnerPermissions(env);
    if (!align)
        env->toplevel()->throwNullArgumentError("align");
    uint32_t sides = 0;
    // Letters are taken one by one, not as words, and repeats do no harm. "top left" gives top and
    // left (0x50), but "bottom" gives bottom and top (0xC0), because it also contains a T.
    for (char letter : upperAscii(align)) {
        sides |= letter == 'L' ? kAlignLeft : letter == 'R' ? kAlignRight : letter == 'T' ? kAlignTop
            : letter == 'B'                                                             ? kAlignBottom
                                                                                        : 0;
    }
    uint32_t flags = stageUint(receiver, Field::StageFlags, env);
    // The new sides replace all the old ones while the scale mode stays: 0x53 with "R" becomes
    // 0x03 | 0x20 = 0x23. Text with none of the four letters clears the alignment.
    setStageFlags(receiver, (flags & kScaleModeBits) | sides, env);
    return undefinedAtom;
}

String* glimt_display_Stage_get_scaleMode(ScriptObject* receiver, MethodEnv* env)
{
    requireOwnerPermissions(env);
    player::PlayerToplevel checks(*playerCore(env));
    // The alignment bits are masked off first, since the table knows only the bare mode: 0x53 is
    // looked up as 3 and gives "noScale".
    return checks.enumValueToString(
        kScaleModes, "scaleMode", int32_t(stageUint(receiver, Field::StageFlags, env) & kScaleModeBits));
}

Atom glimt_display_Stage_set_scaleMode(ScriptObject* receiver, String* mode, MethodEnv* env)
{
    requireOwnerPermissions(env);
    player::PlayerToplevel checks(*playerCore(env));
    uint32_t value = uint32_t(checks.lookupEnumArgument(kScaleModes, "scaleMode", mode));
    uint32_t flags = stageUint(receiver, Field::StageFlags, env);
    // The alignment is carried over: with 0x53 stored, "showAll" gives 0x50 | 0 = 0x50, so left
    // and top stay set.
    setStageFlags(receiver, (flags & ~kScaleModeBits) | value, env);
    return undefinedAtom;
}

bool glimt_display_Stage_get_stageFocusRect(ScriptObject* receiver, MethodEnv* env)
{
    requireOwnerPermissions(env);
    return eventsOf(env).field(receiver, Field::StageFocusRect) == trueAtom;
}

Atom glimt_display_Stage_set_stageFocusRect(ScriptObject* receiver, bool show, MethodEnv* env)
{
    requireOwnerPermissions(env);
    eventsOf(env).setField(receiver, Field::StageFocusRect, booleanAtom(show));
    return undefinedAtom;
}

int32_t glimt_display_Stage_get_stageWidth(ScriptObject* receiver, MethodEnv* env)
{
    requireOwnerPermissions(env);
    return int32_t(stageUint(receiver, Field::StageWidth, env));
}

// A size of 0 or less changes nothing.
Atom glimt_display_Stage_set_stageWidth(ScriptObject* receiver, int32_t width, MethodEnv* env)
{
    // The size is tested before the owner, so a caller without permission gets no SecurityError
    // for 0 or a negative width. The test also keeps the cast to uint32_t below from turning a
    // negative number into a huge one.
    if (width <= 0)
        return undefinedAtom;
    requireOwnerPermissions(env);
    setStageUint(receiver, Field::StageWidth, uint32_t(width), env);
    return undefinedAtom;
}

int32_t glimt_display_Stage_get_stageHeight(ScriptObject* receiver, MethodEnv* env)
{
    requireOwnerPermissions(env);
    return int32_t(stageUint(receiver, Field::StageHeight, env));
}

Atom glimt_display_Stage_set_stageHeight(ScriptObject* receiver, int32_t height, MethodEnv* env)
{
    // As with the width, the size is tested before the owner check.
    if (height <= 0)
        return undefinedAtom;
    requireOwnerPermissions(env);
    setStageUint(receiver, Field::StageHeight, uint32_t(height), env);
    return undefinedAtom;
}

bool glimt_display_Stage_get_mouseLock(ScriptObject*, MethodEnv* env)
{
    requireOwnerPermissions(env);
    // The lock can never be on, because the setter refuses every value.
    return false;
}

Atom glimt_display_Stage_set_mouseLock(ScriptObject*, bool, MethodEnv* env)
{
    requireOwnerPermissions(env);
    // The value is not looked at, so even setting false throws.
    playerCore(env)->throwError(player::kFeatureNotAvailableError);
}

String* glimt_display_Stage_get_colorCorrectionSupport(ScriptObject*, MethodEnv* env)
{
    return literal(env, "notSupported");
}

Atom glimt_display_Stage_invalidate(ScriptObject*, MethodEnv* env)
{
    // There is no owner check here: code that may not change the stage's settings can still ask
    // for a render.
    eventsOf(env).requestRender();
    return undefinedAtom;
}

namespace {

// Factor 0 of the stage's display list is its content scale, 1 its zoom; 1 without a list.
double contentScaleFactor(ScriptObject* stage, int index, MethodEnv* env)
{
    movie::SObject* node = nodeOf(stage, env);
    movie::DisplayList* list = node ? node->displayList() : nullptr;
    return list ? list->contentScale().get(index) : 1.0;
}

} // namespace

double glimt_display_Stage_get_contentsScaleFactor(ScriptObject* receiver, MethodEnv* env)
{
    return contentScaleFactor(receiver, 0, env);
}

double glimt_display_Stage_get_browserZoomFactor(ScriptObject* receiver, MethodEnv* env)
{
    return contentScaleFactor(receiver, 1, env);
}

bool glimt_display_Stage_get_vsyncEnabled(ScriptObject*, MethodEnv* env)
{
    requireOwnerPermissions(env);
    player::View* view = stageView(env);
    // Without a view the answer is true. As the setter drops its value in that case, setting false
    // and reading back then still gives true.
    return !view || view->vsyncEnabled();
}

// The view applies the setting when its display next renders, where the display accepts it.
Atom glimt_display_Stage_set_vsyncEnabled(ScriptObject*, bool value, MethodEnv* env)
{
    requireOwnerPermissions(env);
    if (player::View* view = stageView(env))
        view->setVsyncEnabled(value);
    return undefinedAtom;
}

// Only the runtime maker's own movies learn about the GPU context; this player draws without
// one, so they are told that it is not there (Error 2099).
String* glimt_display_Stage_get_displayContextInfo(ScriptObject*, MethodEnv* env)
{
    constexpr int32_t kNoContext = 2099;
    // Other movies get null here and not an error.
    if (!playerCore(env)->corePlayer().isVendorDomainMovie())
        return nullptr;
    env->toplevel()->throwError(kNoContext);
}

bool glimt_display_Stage_get_showDefaultContextMenu(ScriptObject* receiver, MethodEnv* env)
{
    requireOwnerPermissions(env);
    // The private field holds the opposite of the property, so a stage on which it was never set
    // to true shows the menu.
    return privateField(receiver, "_hidesDefaultContextMenu") != trueAtom;
}

// A change is stored and told to the host ("VQCommand:showmenu" with "true" or "false").
Atom glimt_display_Stage_set_showDefaultContextMenu(ScriptObject* receiver, bool value, MethodEnv* env)
{
    requireOwnerPermissions(env);
    // Both sides are in the property's own sense. On a fresh stage, setting true ends here with no
    // host command, while setting false stores true in the field and sends "false".
    if ((privateField(receiver, "_hidesDefaultContextMenu") != trueAtom) == value)
        return undefinedAtom;
    setPrivateField(receiver, "_hidesDefaultContextMenu", booleanAtom(!value));
    // The field is already changed at this point, so without services the setting is still kept
    // and only the host is not told.
    if (player::CorePlayerServices* services = playerCore(env)->corePlayer().services())
        services->sendHostCommand("VQCommand:showmenu", value ? "true" : "false");
    return undefinedAtom;
}

} // namespace pondrak::playerlib

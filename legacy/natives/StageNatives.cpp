// Class 666: the stage of legacy content (scale mode, alignment, size, menu, display state and the
// full-screen source rectangle), over the stage of the calling clip's display list.
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"

#include <cmath>
#include <string>

namespace legacy {

namespace {

// Dispatches a script call by method id to a stage getter or setter and puts a getter's answer
// into call.result. Object arguments are converted first, then the stage is looked up, then a
// setter must pass the access check, and after that the flags are read and the case runs. Scale
// mode and alignment share one flag word, so each setter replaces its own bits and keeps the rest.
// The full-screen source rectangle is held by the player, not by the stage.
enum StageMethod : int64_t {
    kScaleMode = 1,
    kSetScaleMode = 2,
    kAlign = 3,
    kSetAlign = 4,
    kWidth = 5,
    kHeight = 7,
    kShowMenu = 9,
    kSetShowMenu = 10,
    kDisplayState = 11,
    kSetDisplayState = 12,
    kSourceRect = 100,
    kSetSourceRect = 101,
    kFullScreenFirst = 102,
    kFullScreenSecond = 104,
    kFullScreenSupported = 106,
};

// Indexed by the scale mode bits of the stage flags, so the position is the stored value: noScale
// is 3. Reordering the names would change what scripts read and set.
const char* const kScaleModeNames[] = { "showAll", "noBorder", "exactFit", "noScale" };

struct AlignLetter {
    char letter;
    uint32_t bit;
};

// The order in which alignment reads back.
const AlignLetter kAlignLetters[] = { { 'L', LegacyStage::kAlignLeft }, { 'T', LegacyStage::kAlignTop },
    { 'R', LegacyStage::kAlignRight }, { 'B', LegacyStage::kAlignBottom } };

constexpr uint32_t kAlignMask = LegacyStage::kAlignLeft | LegacyStage::kAlignRight | LegacyStage::kAlignTop
    | LegacyStage::kAlignBottom;

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
        if (x != y)
            return false;
    }
    // Both texts must end together; otherwise "show" would match "showAll" as a prefix.
    return i == a.size() && !b[i];
}

// The text from toCString must be freed here, after it is copied into the result. A null pointer
// gives an empty string.
std::string argumentText(NativeCallInfo& call)
{
    char* text = call.player->toCString(call.args[0]);
    std::string result = text ? text : "";
    grumel::systemFree(text);
    return result;
}

void setText(NativeCallInfo& call, const char* text)
{
    call.result.initString(call.player, text, call.player->calcContentVersion());
}

bool isSetter(int64_t id)
{
    // Setter ids are even from 2 to 12 but odd from 101 to 107. A new setter must be matched here,
    // or it would skip the access check in stageNatives.
    return (id >= 2 && id <= 12 && id % 2 == 0) || id == kSetSourceRect || id == 103 || id == 105 || id == 107;
}

void sourceRectObject(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    const foundation::SRECT& rect = player->fullScreenSourceRect();
    // The marker in xmin alone tells that no rectangle is set; scripts then get null instead of an
    // object.
    if (rect.xmin == CorePlayer::kNoRectangle) {
        call.result.setNull();
        return;
    }
    ScriptObject* object = player->newScriptObject(0);
    const std::pair<const char*, int32_t> members[] = { { "xMin", rect.xmin }, { "xMax", rect.xmax }, { "yMin", rect.ymin },
        { "yMax", rect.ymax } };
    for (const auto& [name, value] : members)
        object->setVariableByName(name, player->newNumberAtom(value), 0);
    call.result.initObject(object);
}

// The full-screen size by the window's orientation: mode 0 swaps width and height, 1 puts the larger
// first, 2 the smaller.
void fullScreenSize(NativeCallInfo& call, LegacyStage* stage)
{
    double width = 0;
    double height = 0;
    double scaleX = 1;
    double scaleY = 1;
    stage->viewSize(&width, &height);
    stage->contentScale(&scaleX, &scaleY);
    // View size divided by content scale: 800 at scale 2 gives 400. A zero scale counts as 1 to
    // avoid dividing by zero.
    double w = std::round(width / (scaleX ? scaleX : 1));
    double h = std::round(height / (scaleY ? scaleY : 1));
    // With 400 by 300, the first method gives 300 in mode 0, 400 in mode 1 and 300 in mode 2; the
    // second gives the other side.
    bool first = call.methodId == kFullScreenFirst;
    switch (stage->orientationMode()) {
    case 0:
        call.result.initNumber(call.player, first ? h : w);
        return;
    case 1:
        call.result.initNumber(call.player, first ? std::max(w, h) : std::min(w, h));
        return;
    case 2:
        call.result.initNumber(call.player, first ? std::min(w, h) : std::max(w, h));
        return;
    default:
        return;
    }
}

} // namespace

void stageNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    int64_t id = call.methodId;
    // Conversion comes before the stage lookup and the access check, so it happens even when the
    // call then does nothing. It also comes before the flags are read, so a flag change made
    // during it is not overwritten with stale bits.
    if (call.argc >= 1 && (id == kSetScaleMode || id == kSetAlign || id == kSetDisplayState))
        player->toStringIfObject(call.args[0]);
    if (call.argc >= 1 && id == kSetSourceRect)
        player->copyRectMembers(call.args[0]);
    LegacyStage* stage = player->stageOf(call.target);
    if (!stage)
        return;
    // Only content that may access the root movie changes the stage.
    if (isSetter(id) && !player->securityDomainMayAccess(player->currentSecurityDomain(), player->rootSecurityDomain()))
        return;
    uint32_t flags = stage->stageFlags();
    switch (id) {
    case kScaleMode: {
        uint32_t mode = flags & LegacyStage::kScaleModeMask;
        setText(call, mode < 4 ? kScaleModeNames[mode] : "");
        return;
    }
    case kSetScaleMode: {
        if (call.argc < 1)
            return;
        std::string text = argumentText(call);
        uint32_t mode = 0;
        // Starts at 1 because 0 is also the fallback: "showAll" and unknown text both end there,
        // while "NOSCALE" gives 3.
        for (uint32_t m = 1; m < 4; ++m) {
            if (equalsIgnoringCase(text, kScaleModeNames[m]))
                mode = m;
        }
        if (mode != (flags & LegacyStage::kScaleModeMask))
            stage->setStageFlags((flags & ~uint32_t(LegacyStage::kScaleModeMask)) | mode);
        return;
    }
    case kAlign: {
        std::string text;
        // Letters follow the table, not the order a script used: "BL" reads back as "LB".
        for (const AlignLetter& letter : kAlignLetters) {
            if (flags & letter.bit)
                text += letter.letter;
        }
        setText(call, text.c_str());
        return;
    }
    case kSetAlign: {
        if (call.argc < 1)
            return;
        uint32_t bits = 0;
        for (char c : argumentText(call)) {
            char upper = c >= 'a' ? static_cast<char>(c - 32) : c;
            // Letters outside the table are ignored and repeats change nothing. An empty text
            // clears the alignment.
            for (const AlignLetter& letter : kAlignLetters) {
                if (upper == letter.letter)
                    bits |= letter.bit;
            }
        }
        if (bits != (flags & kAlignMask))
            stage->setStageFlags((flags & ~kAlignMask) | bits);
        return;
    }
    case kWidth:
        call.result.initInt(stage->stageWidth(), player);
        return;
    case kHeight:
        call.result.initInt(stage->stageHeight(), player);
        return;
    case kShowMenu:
        call.result.initBoolean(stage->showMenu());
        return;
    case kSetShowMenu: {
        if (call.argc < 1)
            return;
        bool show = player->toBoolean(call.args[0]);
        // Returns when nothing changes, so the host gets the command only on a real switch.
        if (show == stage->showMenu())
            return;
        stage->setShowMenu(show);
        player->sendHostCommand("VQCommand:showmenu", show ? "true" : "false");
        return;
    }
    case kDisplayState:
        if (stage->hasPlatformWindow())
            setText(call, stage->isFullScreen() ? "fullScreen" : "normal");
        return;
    case kSetDisplayState: {
        if (call.argc < 1 || !stage->hasPlatformWindow())
            return;
        std::string text = argumentText(call);
        if (equalsIgnoringCase(text, "fullScreen")) {
            if (player->isFullScreen() && !player->isFullScreenDisabled())
                stage->requestFullScreen(true);
        } else if (equalsIgnoringCase(text, "normal")) {
            stage->requestFullScreen(false);
        }
        return;
    }
    case kSourceRect:
        sourceRectObject(call);
        return;
    case kSetSourceRect: {
        // While the stage is full screen, a new rectangle is dropped.
        if (stage->isFullScreen())
            return;
        foundation::SRECT rect = foundation::SRECT::empty();
        // A rectangle with reversed edges, such as xmin 100 and xmax 50, is stored as empty. So is
        // a call with no argument.
        if (call.argc >= 1 && player->toRect(call.args[0], &rect) && (rect.xmax < rect.xmin || rect.ymax < rect.ymin))
            rect = foundation::SRECT::empty();
        player->setFullScreenSourceRect(rect);
        return;
    }
    case kFullScreenFirst:
    case kFullScreenSecond:
        fullScreenSize(call, stage);
        return;
    case kFullScreenSupported:
        call.result.initBoolean(stage->hasPlatformWindow() && stage->fullScreenSupported());
        return;
    default:
        return;
    }
}

} // namespace legacy

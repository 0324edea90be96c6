// The built-in properties of clips by index: the property table, quality names, reading and writing.
#include "foundation/text/GlimtString16.h"
#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/runtime/SlashMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace legacy {

namespace {

const char* const kPropertyNames[] = { "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha",
    "_visible", "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse" };
constexpr int32_t kPropertyCount = 22;
constexpr int kButtonCharacter = 2;

enum Property : int32_t {
    kX = 0,
    kY = 1,
    kXScale = 2,
    kYScale = 3,
    kCurrentFrame = 4,
    kTotalFrames = 5,
    kAlpha = 6,
    kVisible = 7,
    kWidth = 8,
    kHeight = 9,
    kRotation = 10,
    kTarget = 11,
    kFramesLoaded = 12,
    kName = 13,
    kDropTarget = 14,
    kURL = 15,
    kHighQuality = 16,
    kFocusRect = 17,
    kSoundBufferTime = 18,
    kQuality = 19,
    kXMouse = 20,
    kYMouse = 21,
};

// Setting names with their code: bits 0-2 the level, 0x08 auto, 0x10 best, 0x20 linear.
const struct {
    const char* name;
    uint8_t code;
} kQualityNames[] = { { "LOW", 0x00 }, { "MEDIUM", 0x01 }, { "HIGH", 0x02 }, { "AUTOLOW", 0x08 },
    { "AUTOMEDIUM", 0x09 }, { "AUTOHIGH", 0x0A }, { "BEST", 0x12 }, { "8X8", 0x13 }, { "16X16", 0x14 },
    { "8X8LINEAR", 0x33 }, { "16X16LINEAR", 0x34 } };

ClipDisplayNode::Axis axisOf(int32_t index, int32_t first)
{
    return index == first ? ClipDisplayNode::X : ClipDisplayNode::Y;
}

} // namespace

int32_t CorePlayer::propertyIndex(foundation::StringRep16* name)
{
    if (!name || !name->length() || name->getBuffer()[0] != '_')
        return -1;
    CaseRule rule = rootCaseRule();
    for (int32_t i = 0; i < kPropertyCount; ++i) {
        if (namesMatch(name, intern(kPropertyNames[i]).getStringRep(), rule))
            return i;
    }
    return -1;
}

const char* CorePlayer::propertyName(int32_t index)
{
    return index >= 0 && index < kPropertyCount ? kPropertyNames[index] : nullptr;
}

bool CorePlayer::setQualityByName(const char* name)
{
    for (const auto& entry : kQualityNames) {
        if (!foundation::stringEqualsNoCase(name, entry.name))
            continue;
        m_qualityLevel = entry.code & 7;
        m_qualityAuto = entry.code & 0x08;
        m_qualityBest = entry.code & 0x10;
        m_qualityLinear = entry.code & 0x20;
        return true;
    }
    return false;
}

const char* CorePlayer::qualityName() const
{
    switch (m_qualityLevel) {
    case 0:
        return "LOW";
    case 1:
        return "MEDIUM";
    case 2:
        return m_qualityBest ? "BEST" : "HIGH";
    case 3:
        return "8X8";
    case 4:
        return "16X16";
    default:
        return nullptr;
    }
}

bool CorePlayer::getPropertyByIndex(ScriptThread* timeline, int32_t index, ScriptAtom* out)
{
    ClipDisplayNode* node = timeline ? timeline->displayNode() : nullptr;
    out->word = kUndefinedWord;
    if (!node || index < 0 || index >= kPropertyCount)
        return false;
    bool button = timeline->characterType() == kButtonCharacter;
    if (button && (index == kCurrentFrame || index == kTotalFrames || index == kFramesLoaded || index == kDropTarget))
        return true;
    int version = calcContentVersion();
    auto setNumber = [&](double x) { *out = newNumberAtom(x); };
    switch (index) {
    case kX:
    case kY:
        setNumber(node->translation(axisOf(index, kX)) / 20.0);
        break;
    case kXScale:
    case kYScale: {
        foundation::MATRIX matrix;
        if (slashSyntax() && node->getMatrix(&matrix))
            setNumber(slashScale(matrix, index - kXScale, version < 8 && node->keepsOldRounding()));
        else
            setNumber(node->scale(axisOf(index, kXScale)));
        break;
    }
    case kCurrentFrame:
        setNumber(node->currentFrame() + 1);
        break;
    case kTotalFrames:
        setNumber(node->frameCount());
        break;
    case kFramesLoaded:
        setNumber(node->isMainTimeline() ? std::min(node->framesLoaded(), node->frameCount()) : node->frameCount());
        break;
    case kAlpha:
        setNumber(node->alphaMultiplier() * 100.0 / 256.0);
        break;
    case kVisible:
        out->initBoolean(node->visible());
        break;
    case kWidth:
    case kHeight:
        setNumber(node->boundsSize(axisOf(index, kWidth)) / 20.0);
        break;
    case kRotation: {
        foundation::MATRIX matrix;
        if (slashSyntax() && node->getMatrix(&matrix)) {
            setNumber(slashRotation(matrix));
            break;
        }
        double degrees = std::fmod(node->rotation(), 360.0);
        if (degrees > 180)
            degrees -= 360;
        else if (degrees <= -180)
            degrees += 360;
        setNumber(degrees);
        break;
    }
    case kTarget:
        out->initString(this, getTargetPath(timeline, '/').c_str(), version);
        break;
    case kName:
        out->initString(this, timeline->instanceName() ? timeline->instanceName() : "", version);
        break;
    case kDropTarget:
        out->initString(this, node->dropTarget() ? node->dropTarget() : "", version);
        break;
    case kURL:
        out->initString(this, node->movieURL() ? node->movieURL() : "", version);
        break;
    case kHighQuality:
        setNumber(m_qualityLevel == 2 ? (m_qualityBest ? 2 : 1) : 0);
        break;
    case kFocusRect:
        if (version < 6) {
            setNumber(m_focusRect ? 1 : 0);
        } else if (node->focusRect() < 0) {
            out->setNull();
        } else {
            out->initBoolean(node->focusRect() != 0);
        }
        break;
    case kSoundBufferTime:
        setNumber(m_soundBufferTime);
        break;
    case kQuality:
        if (const char* name = qualityName())
            out->initString(this, name, version);
        break;
    case kXMouse:
    case kYMouse:
        setNumber(node->mouse(axisOf(index, kXMouse)) / 20.0);
        break;
    default:
        break;
    }
    return true;
}

void CorePlayer::setPropertyByIndex(ScriptThread* timeline, int32_t index, const ScriptAtom& value)
{
    ScriptAtom converted = value;
    if (index == kName)
        nameIfObject(converted);
    else if (index == kQuality)
        toStringIfObject(converted);
    else if (index != kTarget && index != kDropTarget && index != kURL && index != kFocusRect)
        toNumberIfObject(converted);
    ClipDisplayNode* node = timeline ? timeline->displayNode() : nullptr;
    if (!node || index < 0)
        return;
    switch (index) {
    case kTarget:
    case kDropTarget:
    case kURL:
        return;
    case kName: {
        if (converted.getType() == kTypeNull)
            return;
        char* name = toCString(converted);
        timeline->setInstanceName(name);
        grumel::systemFree(name);
        return;
    }
    case kFocusRect:
        if (calcContentVersion() >= 6) {
            node->setFocusRect(converted.isUndefinedOrNull() ? -1 : (toBoolean(converted) ? 1 : 0));
            return;
        }
        m_focusRect = toNumber(converted) != 0;
        return;
    case kQuality: {
        char* name = toCString(converted);
        setQualityByName(name);
        grumel::systemFree(name);
        return;
    }
    default: {
        double number = toNumber(converted);
        if (!std::isnan(number) || index == kX || index == kY || index == kAlpha)
            setClipProperty(timeline, index, number);
        return;
    }
    }
}

void CorePlayer::setClipPropertyIfNumber(ScriptThread* timeline, int32_t index, double value)
{
    if (!std::isnan(value))
        setClipProperty(timeline, index, value);
}

double CorePlayer::getNumericProperty(ScriptThread* timeline, int32_t index)
{
    if (index >= kPropertyCount && index <= 25)
        return 0;
    ScriptAtom value;
    if (!getPropertyByIndex(timeline, index, &value))
        return std::numeric_limits<double>::quiet_NaN();
    int tag = value.getType();
    if (tag != kTypeDouble && tag != kTypeInteger)
        return std::numeric_limits<double>::quiet_NaN();
    return value.getNumber();
}

void CorePlayer::setClipProperty(ScriptThread* timeline, int32_t index, double value)
{
    ClipDisplayNode* node = timeline ? timeline->displayNode() : nullptr;
    if (!node)
        return;
    switch (index) {
    case kX:
    case kY: {
        int32_t twips = std::isnan(value) ? 0 : static_cast<int32_t>(value * 20);
        if (twips != node->translation(axisOf(index, kX)))
            node->setTranslation(axisOf(index, kX), twips);
        // A dragged clip follows the pointer again, moved or not.
        updateDragIfDragged(timeline);
        return;
    }
    case kXScale:
    case kYScale: {
        foundation::MATRIX matrix;
        if (slashSyntax() && node->getMatrix(&matrix)) {
            if (setSlashScale(matrix, index - kXScale, value))
                node->setMatrix(matrix);
            return;
        }
        if (value != node->scale(axisOf(index, kXScale)))
            node->setScale(axisOf(index, kXScale), value);
        return;
    }
    case kAlpha: {
        int32_t multiplier = std::isnan(value) ? 0 : static_cast<int32_t>(value * 2.56);
        if (multiplier != node->alphaMultiplier())
            node->setAlphaMultiplier(multiplier);
        return;
    }
    case kVisible:
        if ((value != 0) != node->visible())
            node->setVisible(value != 0);
        return;
    case kWidth:
    case kHeight:
        if (value >= 0)
            node->setBoundsSize(axisOf(index, kWidth), value);
        return;
    case kRotation: {
        foundation::MATRIX matrix;
        if (slashSyntax() && node->getMatrix(&matrix)) {
            if (setSlashRotation(matrix, value))
                node->setMatrix(matrix);
            return;
        }
        if (value != node->rotation())
            node->setRotation(value);
        return;
    }
    case kHighQuality:
        m_qualityLevel = value != 0 ? 1 : 0;
        m_qualityBest = value > 1.5;
        m_qualityAuto = false;
        return;
    case kFocusRect:
        m_focusRect = value != 0;
        return;
    case kSoundBufferTime:
        if (canAccessStageOwner())
            m_soundBufferTime = static_cast<int32_t>(value);
        return;
    default:
        return;
    }
}

} // namespace legacy

#pragma once

#include "foundation/geometry/Geometry.h"
#include "render/software/DisplayRenderer.h"
#include "text/fields/RichEdit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pondrak {
class ScriptObject;
}

// What the player's input hands to a stage text: the object with the player's keyboard focus
// is the companion sprite of a stage text being edited, so keys, input-method text and the
// loss of focus go to its view. Each answers false when the object is no such companion.
namespace player {

class PlayerAvmCore;
class View;

bool stageTextKeyPress(pondrak::ScriptObject* focus, const textfields::EditKey& key);
bool stageTextComposition(pondrak::ScriptObject* focus, const std::u16string& text, int32_t start, int32_t end);
bool stageTextCommit(pondrak::ScriptObject* focus, const std::u16string& text);
// The text an input method reads in the stage text being edited (null when there is none).
textfields::RichEdit* stageTextInputMethodField(pondrak::ScriptObject* focus);
// A press at the point (device pixels) on the view: the topmost visible stage text whose view
// port holds it takes it, and begins editing when it is editable, as a tap on a native view
// would; false when it falls on the stage.
bool stageTextTakesPress(View& view, const foundation::MATRIX& twipsToDevice, foundation::SPOINT point);
// The player's focus left the companion: editing ends and the stage text hears "focusOut".
void stageTextFocusLeft(pondrak::ScriptObject* companion);
// The view entered or left full screen: a full screen without keyboard input refuses editing
// (and ends it) in every stage text of the core.
void stageTextsDisplayStateChanged(PlayerAvmCore& core, bool nonInteractiveFullScreen);
// The visible stage texts on the view's stage, each drawn now into a bitmap of its view port's
// size in device pixels (the matrix maps stage twips to device pixels), bottom first.
void stageTextOverlayFrames(View& view, const foundation::MATRIX& twipsToDevice,
    std::vector<glimt::render::RenderOverlay::Frame>& frames);

} // namespace player

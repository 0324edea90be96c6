// The compiled methods of what timelines place besides clips: SimpleButton with the state
// objects a button character's records give it, MorphShape and StaticText, which only a
// timeline makes, and the FrameLabel and Scene objects of clips' timelines.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "movie/SCharacter.h"
#include "movie/StaticTextLines.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"
#include "player/script/TimelineObjects.h"
#include "player/library/media/SoundObjects.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::Field;

namespace {

// Static text of this content version on shows its lines separated by newlines.
constexpr uint32_t kTextLinesVersion = 10;

// A display object of a class only a timeline makes: the node the player is constructing it
// for becomes its own; a script's new finds none and is refused.
void initPlacedOnly(ScriptObject* receiver, const char* className, MethodEnv* env)
{
    // The check must come before the display object is set up, because initDisplayObject would
    // otherwise run for an object that no timeline placed.
    if (!eventsOf(env).displayNodes().nodeUnderConstruction())
        env->toplevel()->throwArgumentError(kNotInstantiableError, className);
    api::display::DisplayTree(eventsOf(env)).initDisplayObject(receiver);
}

ScriptObject* timelineObjectField(ScriptObject* object, Field field, MethodEnv* env)
{
    return eventsOf(env).objectField(object, field);
}

bool boolField(ScriptObject* object, Field field, MethodEnv* env)
{
    // Only the true atom counts, so a field holding any other value, such as undefined, reads as
    // false.
    return eventsOf(env).field(object, field) == trueAtom;
}

void setBoolField(ScriptObject* object, Field field, bool value, MethodEnv* env)
{
    eventsOf(env).setField(object, field, value ? trueAtom : falseAtom);
}

void setObjectField(ScriptObject* object, Field field, ScriptObject* value, MethodEnv* env)
{
    // A missing object is stored as null and not as undefined, so a script that reads the field
    // back gets null.
    eventsOf(env).setField(object, field, value ? value->toAtom() : nullObjectAtom);
}

// The button's node shows the state the pointer gives it, from the state objects stored now:
// over for 2 and 4, down for 3, up otherwise.
// The button's node with its state objects' nodes as the script's fields hold them; null when
// the button has no node.
movie::SObject* syncButtonStates(ScriptObject* button, MethodEnv* env)
{
    movie::SObject* node = nodeOf(button, env);
    movie::DisplayObject* binding = node ? node->getDisplayObject() : nullptr;
    // A node without a display object also counts as no node, so callers that get a node back may
    // use getDisplayObject() without a check of their own.
    if (!binding)
        return nullptr;
    // The fields of the script object are what counts, and the four node pointers are only a copy
    // of them. They are refreshed before each use here, otherwise the button could show a state
    // object that the script has since replaced.
    binding->upState = nodeOf(timelineObjectField(button, Field::ButtonUpState, env), env);
    binding->overState = nodeOf(timelineObjectField(button, Field::ButtonOverState, env), env);
    binding->downState = nodeOf(timelineObjectField(button, Field::ButtonDownState, env), env);
    binding->hitTestState = nodeOf(timelineObjectField(button, Field::ButtonHitTestState, env), env);
    return node;
}

void showButtonState(ScriptObject* button, MethodEnv* env)
{
    movie::SObject* node = syncButtonStates(button, env);
    if (!node)
        return;
    // This needs no null test, since syncButtonStates returns a node only when it has a display
    // object.
    movie::DisplayObject* binding = node->getDisplayObject();
    int state = node->buttonState();
    // The hit-test state is not among the choices, whatever the pointer does.
    movie::SObject* shown = state == 3 ? binding->downState
        : (state == 2 || state == 4)   ? binding->overState
                                       : binding->upState;
    eventsOf(env).displayNodes().player().showButtonStateObject(node, shown);
}

void setButtonStateObject(ScriptObject* button, Field field, ScriptObject* value, MethodEnv* env)
{
    // The field must be written first, because showButtonState reads all the state objects back
    // from the fields. For a button without a node the value is stored and nothing is shown.
    setObjectField(button, field, value, env);
    showButtonState(button, env);
}

// The lines of the static text joined as its content version shows them; null without text.
String* staticText(const movie::SObject& node, MethodEnv* env)
{
    const movie::SCharacter* character = node.character();
    if (!character)
        return nullptr;
    // Text without lines gives null and not an empty string, the same as a node without a
    // character.
    std::vector<std::u16string> lines = movie::staticTextLines(*character);
    if (lines.empty())
        return nullptr;
    std::u16string text;
    // Two lines "a" and "b" give "a", a newline and "b" from version 10 on, and "ab" before it.
    const char16_t* separator = node.getContentVersion() >= kTextLinesVersion ? u"\n" : u"";
    // The separator goes before every line but the first, so the text neither starts nor ends with
    // an added one.
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? separator : u"") + lines[i];
    return env->toplevel()->core()->newStringUTF16(text.c_str(), int32_t(text.size()));
}

// Builds a placed button's states from its records; false when the records are corrupt.
bool buildPlacedStates(ScriptObject* button, movie::SObject& node, MethodEnv* env)
{
    player::TimelineObjects* timeline = playerCore(env)->timelineObjects();
    ScriptObject* states[4] = {};
    // On failure none of the button's fields has been touched yet. Without a timeline builder the
    // four entries stay null, and the function still succeeds with a button that has no states.
    if (timeline && !timeline->buildButtonStates(node, states))
        return false;
    // The array's order is fixed as up, over, down, hit-test, and buildButtonStates has to fill it
    // in the same order.
    setObjectField(button, Field::ButtonUpState, states[0], env);
    setObjectField(button, Field::ButtonOverState, states[1], env);
    setObjectField(button, Field::ButtonDownState, states[2], env);
    setObjectField(button, Field::ButtonHitTestState, states[3], env);
    return true;
}

} // namespace

// --- glimt.display.SimpleButton

Atom glimt_display_SimpleButton_iinit(ScriptObject* receiver, ScriptObject* upState, ScriptObject* overState,
    ScriptObject* downState, ScriptObject* hitTestState, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    api::display::DisplayTree(events).initDisplayObject(receiver);
    // This call may give no node. The button then counts as not placed, keeps the state objects
    // passed in, and the showButtonState call at the end does nothing.
    movie::SObject* node = events.displayNodes().createNode(receiver, movie::DisplayObject::Kind::SimpleButton);
    setBoolField(receiver, Field::ButtonEnabled, true, env);
    setBoolField(receiver, Field::ButtonUseHandCursor, true, env);
    const movie::SCharacter* character = node ? node->character() : nullptr;
    // A button is placed when its node has a button character and was not created by a script. The
    // tests run from left to right, so neither the character nor the node is read when there is no
    // character.
    bool placed = character && character->type == movie::CharacterType::Button
        && !node->hasFlag(movie::SObject::scriptCreatedFlag);
    // Only a placed button takes its menu tracking from the character; one made by a script starts
    // with false. The `placed` test also guards the read through `character`.
    setBoolField(receiver, Field::ButtonTrackAsMenu, placed && character->typeData.trackAsMenu, env);
    // The four state arguments count only for a button that a script makes. For a placed one they
    // are ignored, and the records give the states.
    if (!placed) {
        setObjectField(receiver, Field::ButtonUpState, upState, env);
        setObjectField(receiver, Field::ButtonOverState, overState, env);
        setObjectField(receiver, Field::ButtonDownState, downState, env);
        setObjectField(receiver, Field::ButtonHitTestState, hitTestState, env);
    } else if (!buildPlacedStates(receiver, *node, env)) {
        env->toplevel()->throwVerifyError(kCorruptAbcError);
    }
    // This comes last because it reads the state fields, which one of the two branches above has
    // just filled.
    showButtonState(receiver, env);
    return undefinedAtom;
}

Atom glimt_display_SimpleButton_get_soundTransform(ScriptObject*, MethodEnv* env)
{
    // The receiver is not passed on, here or in the setter, so this pair does not tell one button
    // from another.
    return player::buttonSoundTransform(env);
}

Atom glimt_display_SimpleButton_set_soundTransform(ScriptObject*, Atom value, MethodEnv* env)
{
    player::setButtonSoundTransform(value, env);
    return undefinedAtom;
}

ScriptObject* glimt_display_SimpleButton_get_upState(ScriptObject* receiver, MethodEnv* env)
{
    // The script gets the object kept in the field, not one looked up from the node, so the getter
    // works for a button without a node too.
    return timelineObjectField(receiver, Field::ButtonUpState, env);
}

Atom glimt_display_SimpleButton_set_upState(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    // Besides storing the object, this picks the shown state again, so a button that is in its up
    // state changes at once.
    setButtonStateObject(receiver, Field::ButtonUpState, value, env);
    return undefinedAtom;
}

ScriptObject* glimt_display_SimpleButton_get_overState(ScriptObject* receiver, MethodEnv* env)
{
    return timelineObjectField(receiver, Field::ButtonOverState, env);
}

Atom glimt_display_SimpleButton_set_overState(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    setButtonStateObject(receiver, Field::ButtonOverState, value, env);
    return undefinedAtom;
}

ScriptObject* glimt_display_SimpleButton_get_downState(ScriptObject* receiver, MethodEnv* env)
{
    return timelineObjectField(receiver, Field::ButtonDownState, env);
}

Atom glimt_display_SimpleButton_set_downState(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    setButtonStateObject(receiver, Field::ButtonDownState, value, env);
    return undefinedAtom;
}

ScriptObject* glimt_display_SimpleButton_get_hitTestState(ScriptObject* receiver, MethodEnv* env)
{
    return timelineObjectField(receiver, Field::ButtonHitTestState, env);
}

// The hit-test state is never shown: only the tracking's geometry changes.
Atom glimt_display_SimpleButton_set_hitTestState(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    // The field is written even without a node. With one, only this pointer of the display object
    // is updated, as the shown state cannot change.
    setObjectField(receiver, Field::ButtonHitTestState, value, env);
    movie::SObject* node = nodeOf(receiver, env);
    if (movie::DisplayObject* binding = node ? node->getDisplayObject() : nullptr)
        binding->hitTestState = nodeOf(value, env);
    return undefinedAtom;
}

bool glimt_display_SimpleButton_get_enabled(ScriptObject* receiver, MethodEnv* env)
{
    return boolField(receiver, Field::ButtonEnabled, env);
}

Atom glimt_display_SimpleButton_set_enabled(ScriptObject* receiver, bool value, MethodEnv* env)
{
    // Only the flag is stored: the state objects and the shown state stay as they are.
    setBoolField(receiver, Field::ButtonEnabled, value, env);
    return undefinedAtom;
}

bool glimt_display_SimpleButton_get_useHandCursor(ScriptObject* receiver, MethodEnv* env)
{
    return boolField(receiver, Field::ButtonUseHandCursor, env);
}

Atom glimt_display_SimpleButton_set_useHandCursor(ScriptObject* receiver, bool value, MethodEnv* env)
{
    setBoolField(receiver, Field::ButtonUseHandCursor, value, env);
    return undefinedAtom;
}

bool glimt_display_SimpleButton_get_trackAsMenu(ScriptObject* receiver, MethodEnv* env)
{
    return boolField(receiver, Field::ButtonTrackAsMenu, env);
}

Atom glimt_display_SimpleButton_set_trackAsMenu(ScriptObject* receiver, bool value, MethodEnv* env)
{
    setBoolField(receiver, Field::ButtonTrackAsMenu, value, env);
    return undefinedAtom;
}

// Shows the state the pointer asks for (the up state unless it is over or down).
// Shows the up state unless the button shows it already.
Atom glimt_display_SimpleButton_private_updateButton(ScriptObject* receiver, MethodEnv* env)
{
    // The state objects are synced first, so the player works with what the fields hold now. State
    // 1 is an up state, as showButtonState treats everything but 2, 3 and 4 as up.
    if (movie::SObject* node = syncButtonStates(receiver, env))
        eventsOf(env).displayNodes().player().setButtonState(node, 1, false);
    return undefinedAtom;
}

// --- glimt.display.MorphShape and glimt.text.StaticText

Atom glimt_display_MorphShape_iinit(ScriptObject* receiver, MethodEnv* env)
{
    initPlacedOnly(receiver, "MorphShape", env);
    return undefinedAtom;
}

Atom glimt_text_StaticText_iinit(ScriptObject* receiver, MethodEnv* env)
{
    initPlacedOnly(receiver, "StaticText", env);
    return undefinedAtom;
}

String* glimt_text_StaticText_get_text(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    // Null can mean that there is no node, no character or no lines, and the script cannot tell
    // which.
    return node ? staticText(*node, env) : nullptr;
}

// --- glimt.display.FrameLabel and glimt.display.Scene

Atom glimt_display_FrameLabel_iinit(ScriptObject* receiver, String* name, int32_t frame, MethodEnv* env)
{
    // FrameLabel derives from EventDispatcher, so the base's initializer runs before the label's
    // own fields are set. A null name is allowed, and the getter gives it back as null.
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    eventsOf(env).setField(receiver, Field::FrameLabelName, name ? name->toAtom() : nullObjectAtom);
    eventsOf(env).setField(receiver, Field::FrameLabelFrame, AvmCore::intToAtom(frame));
    return undefinedAtom;
}

String* glimt_display_FrameLabel_get_name(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToStringOrNull(eventsOf(env).field(receiver, Field::FrameLabelName));
}

int32_t glimt_display_FrameLabel_get_frame(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToInt32(eventsOf(env).field(receiver, Field::FrameLabelFrame));
}

Atom glimt_display_Scene_iinit(ScriptObject* receiver, String* name, ArrayObject* labels, int32_t numFrames,
    MethodEnv* env)
{
    // Scene derives directly from Object, so no dispatcher is set up here, unlike for FrameLabel.
    eventsOf(env).setField(receiver, Field::SceneName, name ? name->toAtom() : nullObjectAtom);
    // The array itself is stored and not a copy of its labels. The getter hands out the same
    // array, so a change made through one reference shows in all of them.
    eventsOf(env).setField(receiver, Field::SceneLabels, labels ? labels->toAtom() : nullObjectAtom);
    eventsOf(env).setField(receiver, Field::SceneNumFrames, AvmCore::intToAtom(numFrames));
    return undefinedAtom;
}

String* glimt_display_Scene_get_name(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToStringOrNull(eventsOf(env).field(receiver, Field::SceneName));
}

ArrayObject* glimt_display_Scene_get_labels(ScriptObject* receiver, MethodEnv* env)
{
    // The cast relies on the constructor, whose parameter type lets only an array or null into
    // this field.
    return static_cast<ArrayObject*>(eventsOf(env).objectField(receiver, Field::SceneLabels));
}

int32_t glimt_display_Scene_get_numFrames(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToInt32(eventsOf(env).field(receiver, Field::SceneNumFrames));
}

void makeTimelineClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    // The base classes are fetched from those already made, so InteractiveObject and
    // EventDispatcher must be made before this function runs.
    maker.make(classIndex_glimt_display_SimpleButton, maker.made(classIndex_glimt_display_InteractiveObject),
        ApiClass::SimpleButton);
    maker.make(
        classIndex_glimt_display_FrameLabel, maker.made(classIndex_glimt_events_EventDispatcher), ApiClass::FrameLabel);
    maker.make(classIndex_glimt_display_Scene, object, ApiClass::Scene);
}

} // namespace pondrak::playerlib

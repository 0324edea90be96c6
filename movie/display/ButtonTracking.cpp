// Buttons: the state machine that pointer and keyboard input drive, the states shown by a
// button's children, and the actions, clip events and sounds of each transition.
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/ButtonRecords.h"

namespace movie {

namespace {

// Each row holds the new state, the clip event and the sound slot, -1 for no sound. The row number
// is the transition's number, which also picks the label in runButtonActions() and the condition
// bit in the button's data, so the rows cannot be reordered on their own.
constexpr ButtonTransitionInfo transitions[] = {
    { 2, ScriptThread::RollOverEvent, 1 },
    { 1, ScriptThread::RollOutEvent, 0 },
    { 3, ScriptThread::PressEvent, 2 },
    { 2, ScriptThread::ReleaseEvent, 3 },
    { 4, ScriptThread::DragOutEvent, -1 },
    { 3, ScriptThread::DragOverEvent, -1 },
    { 1, ScriptThread::ReleaseOutsideEvent, 0 },
    { 3, ScriptThread::DragOverEvent, 1 },
    { 1, ScriptThread::DragOutEvent, 0 },
};

bool usesTrackAsMenu(DisplayHost& host, SObject* node)
{
    bool own = node->isType(CharacterType::Button) && node->character() && node->character()->typeData.trackAsMenu;
    return host.getScriptProperty(*node, "trackAsMenu", own);
}

bool isOnList(const DisplayList& list, const SObject* node)
{
    // The walk starts at the node itself, so the root counts as on its own list; a null node gives
    // false.
    for (; node; node = node->parent()) {
        if (node == list.root())
            return true;
    }
    return false;
}

} // namespace

const ButtonTransitionInfo& buttonTransitionInfo(int transition)
{
    // The index is not checked here: callers pass a transition from 0 to 8.
    return transitions[transition];
}

// Feeds one input sample to a tracker: target is the button under the input, or null. The
// tracker's state, the target and pressed select at most one transition per pass. The result tells
// whether a transition ran, except that it is false when the target did not outlive it.
bool DisplayList::trackButton(SObject* target, bool pressed, int inputKind)
{
    std::weak_ptr<SObject> weakTarget = target ? target->weak_from_this() : std::weak_ptr<SObject>();
    if (target && target->isScriptVM() && !isOnList(*this, target))
        return false;
    bool happened = false;
    for (int pass = 0; pass < 2; pass++) {
        SObject* versionSource = target ? target : m_trackers[0].node.lock().get();
        uint32_t version = versionSource ? versionSource->getContentVersion() : 0;
        // Only input kind 1 above version 8 uses tracker 1; all other input goes to tracker 0.
        // Without a target the version comes from tracker 0's node, for kind 1 too.
        int index = inputKind == 1 && version > 8 ? 1 : 0;
        ButtonTracker& tracker = m_trackers[index];
        std::shared_ptr<SObject> tracked = tracker.node.lock();
        if (tracker.state != 1 && !tracked)
            tracker.reset();
        SObject* r = tracked.get();
        int transition = -1;
        SObject* subject = r;
        switch (tracker.state) {
        case 1:
            // A press that arrives while idle starts nothing unless the target tracks as a menu,
            // so dragging onto an ordinary button leaves it up.
            if (target && (!pressed || usesTrackAsMenu(m_player.host(), target))) {
                transition = pressed ? IdleToOverDownMenu : IdleToOverUp;
                subject = target;
            }
            break;
        case 2:
            if (target != r)
                transition = OverUpToIdle;
            else if (pressed)
                transition = OverUpToOverDown;
            break;
        case 3:
            if (target == r) {
                if (!pressed)
                    transition = OverDownToOverUp;
            } else {
                transition = usesTrackAsMenu(m_player.host(), r) ? OverDownToIdleMenu : OverDownToOutDown;
            }
            break;
        case 4:
            // While the press lasts, a button in state 4 keeps the input and other targets are
            // ignored. Back over the button it returns to state 3 even if the press has ended; the
            // release then follows in a later call.
            if (pressed && target != r)
                break;
            transition = target == r ? OutDownToOverDown : OutDownToIdle;
            break;
        default:
            tracker.reset();
            break;
        }
        if (transition < 0)
            return happened;
        buttonTransition(subject, transition, index);
        happened = true;
        // The transition can run actions that destroy the target, so the weak reference is tested
        // before the raw pointer is used again.
        if (target && weakTarget.expired())
            return false;
        // Example: A is in state 4 and the press ends over B. Pass 0 runs OutDownToIdle on A,
        // which resets the tracker, and pass 1 runs IdleToOverUp on B. A null or disabled target
        // ends the call after the first pass.
        bool enabled = target && m_player.host().getScriptProperty(*target, "enabled", true);
        // Leaving one button for another is one call: the step runs again for the new target.
        if (pass > 0 || m_trackers[index].state != 1 || !enabled || target == subject)
            return happened;
    }
    return happened;
}

void DisplayList::buttonTransition(SObject* button, int transition, int trackerIndex)
{
    if (!button || !m_hasView || transition < 0 || transition > OverDownToIdleMenu)
        return;
    DisplayHost& host = m_player.host();
    bool enabled = host.getScriptProperty(*button, "enabled", true);
    ButtonTracker& tracker = m_trackers[trackerIndex];
    ButtonTracker& other = m_trackers[1 - trackerIndex];
    const ButtonTransitionInfo& info = transitions[transition];
    tracker.state = info.newState;
    if (enabled) {
        // Above version 8 both trackers can be on one button. Entering or leaving with one input
        // then changes nothing visible while the other is still there, and a menu-style leave
        // falls back to state 2 with the release actions instead of going up.
        bool shared = other.node.lock().get() == button && button->getContentVersion() > 8;
        if (shared && other.state == 3) {
            // The other input holds the button down: this one changes nothing on it.
        } else if (shared && (transition == IdleToOverUp || transition == OverUpToIdle || transition == OutDownToIdle)) {
        } else if (shared && transition == OverDownToIdleMenu) {
            m_player.setButtonState(button, 2, false);
            runButtonActions(button, OverDownToOverUp);
        } else {
            m_player.setButtonState(button, info.newState, false);
            runButtonActions(button, transition);
        }
    } else {
        // A disabled button is shown up, runs no actions and is not tracked, whatever the
        // transition asked for.
        tracker.state = 1;
        m_player.setButtonState(button, 1, false);
    }
    if (tracker.state == 1) {
        tracker.reset();
        return;
    }
    // The reference is weak, so tracking does not keep a removed button alive; trackButton()
    // resets the tracker once the node is gone.
    tracker.node = button->weak_from_this();
    tracker.parentKey = button->parent();
    tracker.character = button->character();
    tracker.depth = static_cast<uint16_t>(button->depth());
    tracker.ratio = button->ratio();
}

// The button shows its state object as its one child.
void DisplayPlayer::showButtonStateObject(SObject* node, SObject* shown)
{
    while (SObject* child = node->firstChild())
        removeObject(child, false);
    // A state object that contains the button cannot become its child, as the tree would then hold
    // a cycle. With no state object the button stays empty.
    if (shown && !shown->isAncestorOf(node))
        insertChild(shown, node, 0, false);
}

void DisplayPlayer::setButtonState(SObject* node, int state, bool force)
{
    if (!node || m_host->actsAsButton(*node) || !node->isType(CharacterType::Button))
        return;
    int oldState = node->buttonState();
    if (oldState == state && !force)
        return;
    SCharacter* character = node->character();
    ScriptPlayer* movie = character ? character->owner : nullptr;
    DisplayObject* object = node->getDisplayObject();
    if (node->isScriptVM() && object && object->kind == DisplayObject::Kind::SimpleButton) {
        showButtonStateObject(
            node, state == 3 ? object->downState : (state == 2 || state == 4) ? object->overState : object->upState);
    } else if (!node->isScriptVM() && movie && !m_host->isOnDoActionsThread()) {
        // A forced repeat of the same state uses 0 as the old bit, so nothing is removed and all
        // records of the state are placed. Going from 1 to 2, a record with states 0x03 is in both
        // and its child stays, 0x01 is removed and 0x02 is placed.
        uint8_t oldBit = oldState == state ? 0 : buttonStateBit(oldState);
        uint8_t newBit = buttonStateBit(state);
        uint32_t version = node->getContentVersion();
        // Pass 1 removes what the new state no longer shows; pass 2 places what it adds.
        std::shared_ptr<const ButtonRecordList> records = parsedButtonRecords(*character, version);
        for (int pass = 0; pass < 2 && !isTerminating(); pass++) {
            for (const ButtonRecord& record : records->records) {
                bool inOld = record.states & oldBit;
                bool inNew = record.states & newBit;
                int32_t depth = node->depth() + record.depth;
                if (pass == 0 && inOld && !inNew) {
                    // Removal goes by depth alone, so it has to come before placing: a new child
                    // at the same depth would otherwise be the one taken out.
                    removeObjectAtDepth(node, depth, nullptr);
                } else if (pass == 1 && inNew && !inOld) {
                    SCharacter* shown = movie->findCharacter(record.characterId);
                    // A record that names the button's own character is skipped, since the button
                    // would nest in itself without end.
                    if (!shown || shown == character)
                        continue;
                    placeObject(node, buttonStatePlace(record, shown, depth, version), PlaceExtras {}, node->thread());
                    if (isTerminating())
                        break;
                }
            }
            // A filter list that cannot be read stops the player.
            if (records->failed && version >= 8) {
                // This is reached at the end of the first pass, so the old children are gone but
                // no new ones are placed. Below version 8 the records read before the data broke
                // off are still shown.
                m_host->setTerminating();
                break;
            }
        }
    }
    // The state is stored even when no child was touched, because the next call compares against
    // it.
    node->setButtonStateBits(state);
}

void DisplayList::runButtonActions(SObject* node, int transition)
{
    const ButtonTransitionInfo& info = transitions[transition];
    if (node->isSpriteOrMovieRoot()) {
        ScriptThread* thread = node->thread();
        if (!thread)
            return;
        // A legacy clip acting as a button gets the clip event; the menu variants say so.
        if (!node->isScriptVM()) {
            thread->dispatchClipEvent(info.clipEvent, transition >= IdleToOverDownMenu);
            return;
        }
        // A script-VM clip acting as a button goes to its state's frame when it has one.
        if (!m_player.host().actsAsButton(*node))
            return;
        // One label per transition, in the order of the transitions table; state 4 goes to "_over"
        // like state 2.
        static const char* const labels[] = { "_over", "_up", "_down", "_over", "_over", "_down", "_up", "_down", "_up" };
        int32_t frame = thread->findFrameLabel(labels[transition], 0, true);
        if (frame >= 0 && frame != thread->currentFrame())
            thread->gotoFrame(frame, true);
        return;
    }
    SCharacter* character = node->character();
    ScriptThread* timeline = node->parent() ? node->parent()->thread() : node->thread();
    if (!character || !character->data || character->dataLength <= 0)
        return;
    if (!node->isScriptVM() && !node->isType(CharacterType::TextLine) && timeline) {
        std::shared_ptr<const ButtonRecordList> records = parsedButtonRecords(*character, node->getContentVersion());
        const uint8_t* data = character->data;
        int32_t length = character->dataLength;
        int32_t fileOffset = character->fileOffset;
        if (records->version2) {
            int32_t offset = records->conditionActionsOffset;
            while (offset > 0 && offset + 4 <= length) {
                // A record is a two-byte size, low byte first, two bytes of conditions, then the
                // actions. The size counts from its own field: at offset 20 a size of 30 puts 26
                // bytes of actions at 24 and the next record at 50. Size 0 marks the last record,
                // which runs to the end of the data. A size below 4 ends the walk, so the offset
                // always advances.
                int32_t size = data[offset] | data[offset + 1] << 8;
                uint32_t conditions = data[offset + 2] | data[offset + 3] << 8;
                int32_t end = size ? offset + size : length;
                if (end > length || end < offset + 4)
                    break;
                // The transition's number is its bit, so transition 3 tests 0x08. Each matching
                // record is queued, in data order.
                if (conditions & (1u << transition))
                    m_player.doActionList().push(timeline, data + offset + 4, fileOffset + offset + 4, -1, end - offset - 4);
                if (!size)
                    break;
                offset = end;
            }
        } else if (transition == OverDownToOverUp && !records->failed && records->endPosition < length) {
            // A version-1 button has a single action block, run on release only. It starts where
            // the records end, which is known only if reading them did not fail.
            m_player.doActionList().push(timeline, data + records->endPosition, fileOffset + records->endPosition, -1,
                length - records->endPosition);
        }
    }
    PlayerContext* context = m_player.context();
    const CharacterTypeData& typeData = character->typeData;
    if (info.soundSlot < 0 || !typeData.buttonSounds || !context || !context->sound || !timeline || !character->owner)
        return;
    MovieStreamParser parser;
    parser.attachData(typeData.buttonSounds, 0, typeData.buttonSoundsLength);
    // The four entries lie back to back with varying lengths: a zero id is two bytes and nothing
    // more, any other id is followed by its sound info. Earlier entries therefore have to be
    // parsed in full to reach the wanted slot.
    for (int slot = 0; slot < 4 && !parser.hasError(); slot++) {
        uint16_t id = parser.getWord();
        if (!id || parser.hasError())
            continue;
        SoundInfo soundInfo {};
        parser.getSoundInfo(&soundInfo);
        if (slot != info.soundSlot || parser.hasError())
            continue;
        SCharacter* sound = character->owner->findCharacter(id);
        if (sound && sound->type == CharacterType::Sound)
            context->sound->startButtonSound(*timeline, *sound, &soundInfo);
    }
}

} // namespace movie

// The natives of the content elements: the tree of text runs, inline graphics and groups a
// text block lays out, their derived texts and lengths, the group editing operations with their
// range checks, and the invalidation of the owning block's lines after each change.

#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "player/library/textengine/TextEngineSupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Vector/VectorNatives.h"

namespace player {

namespace {

// The version of content from which a text replacement invalidates from the block's first line.
constexpr int32_t kReplaceFromFirstLineVersion = 26;

} // namespace

// Walks of the tree recurse once per level, and a script can nest groups as deep as it likes:
// a walk that runs out of stack ends in a StackOverflowError instead of the process.
void checkTreeDepth(const pondrak::ScriptObject*)
{
    // Without an active core there is no stack limit to ask about, so the null test must come
    // first.
    pondrak::AvmCore* core = pondrak::AvmCore::getActiveCore();
    if (!core || core->nativeStackHasRoom())
        return;
    // The error is thrown through the toplevel of the code now running, because the walks that
    // call this carry no environment of their own.
    if (pondrak::Toplevel* toplevel = api::display::toplevelOfRunningCode(core))
        toplevel->throwError(pondrak::kStackOverflowError);
}

// The position of the element's first character in its block, found by climbing to the root and
// adding the lengths of earlier siblings at each level. The root counts as 0 when it has a block
// and -1 when it has none. With a root group holding "abc" and "de", the second text begins at 0 +
// 3 = 3.
int32_t ContentElementObject::beginIndex() const
{
    checkTreeDepth(this);
    if (!groupElement)
        return textBlock ? 0 : -1;
    int32_t parentBegin = groupElement->beginIndex();
    // The -1 of a tree without a block is passed down unchanged; adding an offset would turn it
    // into a plausible position, such as -1 + 3 = 2.
    if (parentBegin < 0)
        return parentBegin;
    return parentBegin + groupElement->offsetOfChild(this);
}

bool ContentElementObject::hasRotationInChain() const
{
    // The walk includes the element itself and goes up by a loop, so it needs no stack check. Any
    // code other than Rotate0 counts as a rotation.
    for (const ContentElementObject* element = this; element; element = element->groupElement) {
        if (element->textRotation != Rotate0)
            return true;
    }
    return false;
}

int32_t TextElementObject::textLength() const
{
    // Null text is allowed and takes up no positions.
    return text ? text->length() : 0;
}

pondrak::String* GraphicElementObject::rawText(pondrak::AvmCore* core) const
{
    // In raw text a graphic is one character, so that it has a position in the block; its plain
    // text is empty. A group of "ab", a graphic and "c" thus has four raw characters but three
    // plain ones.
    return core->newStringUTF16(&kGraphicCharacter, 1);
}

pondrak::String* GraphicElementObject::plainText(pondrak::AvmCore* core) const
{
    return core->emptyString();
}

uint32_t GroupElementObject::childCount() const
{
    // A group may have no list at all, which counts as zero children here; several callers still
    // tell a null list from an empty one.
    return elements ? elements->get_length() : 0;
}

ContentElementObject* GroupElementObject::childAt(uint32_t index) const
{
    // Returns null past the end, and also for an entry that is no content element, so callers test
    // the result even inside a loop bounded by childCount.
    if (!elements || index >= elements->get_length())
        return nullptr;
    return dynamic_cast<ContentElementObject*>(api::display::objectOfAtom(elements->elementAt(index)));
}

// Adds up the lengths of the entries before the child. A child that is not in the list never ends
// the loop, and the result is then the length of the whole group.
int32_t GroupElementObject::offsetOfChild(const ContentElementObject* child) const
{
    int32_t offset = 0;
    for (uint32_t i = 0; i < childCount(); ++i) {
        ContentElementObject* entry = childAt(i);
        if (entry == child)
            break;
        if (entry)
            offset += entry->textLength();
    }
    return offset;
}

void GroupElementObject::setTextBlock(TextBlockObject* block)
{
    checkTreeDepth(this);
    // The group's own link is set first, then the block is handed down through each subtree. A
    // null block detaches the whole subtree in the same way.
    ContentElementObject::setTextBlock(block);
    for (uint32_t i = 0; i < childCount(); ++i) {
        if (ContentElementObject* child = childAt(i))
            child->setTextBlock(block);
    }
}

// The length is summed afresh from the children on each call, so there is no cached value to keep
// up to date when a nested element changes.
int32_t GroupElementObject::textLength() const
{
    checkTreeDepth(this);
    int32_t length = 0;
    for (uint32_t i = 0; i < childCount(); ++i) {
        if (ContentElementObject* child = childAt(i))
            length += child->textLength();
    }
    return length;
}

pondrak::String* GroupElementObject::rawText(pondrak::AvmCore* core) const
{
    checkTreeDepth(this);
    // No list gives null, while an empty list gives the empty string.
    if (!elements)
        return nullptr;
    pondrak::String* text = core->emptyString();
    for (uint32_t i = 0; i < childCount(); ++i) {
        ContentElementObject* child = childAt(i);
        pondrak::String* part = child ? child->rawText(core) : nullptr;
        // Null and empty parts are skipped, so unlike plainText a child cannot turn the result
        // into null.
        if (part && !part->isEmpty())
            text = core->concatStrings(text, part);
    }
    return text;
}

// The children's texts folded from the empty string: an empty accumulator takes the child's
// text as it is, null included; a null after some text adds nothing.
pondrak::String* GroupElementObject::plainText(pondrak::AvmCore* core) const
{
    checkTreeDepth(this);
    if (!elements)
        return nullptr;
    pondrak::String* text = core->emptyString();
    for (uint32_t i = 0; i < childCount(); ++i) {
        ContentElementObject* child = childAt(i);
        // An entry that is no element must be skipped before the fold, or it would replace an
        // empty accumulator with null.
        if (!child)
            continue;
        pondrak::String* part = child->plainText(core);
        // The accumulator can itself be null, hence the test before isEmpty. If the first child is
        // a group without a list, text becomes null, and a following "a" then replaces it.
        if (!text || text->isEmpty())
            text = part;
        else if (part)
            text = core->concatStrings(text, part);
    }
    return text;
}

} // namespace player

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::ContentElementObject;
using player::ElementFormatObject;
using player::GraphicElementObject;
using player::GroupElementObject;
using player::TextBlockObject;
using player::TextElementObject;

namespace {

ContentElementObject* elementOfAtom(Atom value)
{
    return dynamic_cast<ContentElementObject*>(api::display::objectOfAtom(value));
}

// Invalidates the block's lines over the element's positions, with the data discarded.
void invalidateElement(ContentElementObject* element)
{
    // An element of length zero covers no positions, so it has no lines to invalidate.
    int32_t length = element->textLength();
    if (element->textBlock && length != 0)
        element->textBlock->invalidateRange(element->beginIndex(), length, true);
}

// Text, graphic and group elements are the only kinds a tree takes.
bool isUsableElement(ContentElementObject* element)
{
    return dynamic_cast<TextElementObject*>(element) || dynamic_cast<GraphicElementObject*>(element)
        || dynamic_cast<GroupElementObject*>(element);
}

// Looks for rotated text at any depth below the list. Only text elements count: a nested group's
// own rotation and that of graphics are passed over. A null list holds none.
bool hasRotatedText(ObjectVectorObject* list)
{
    if (list)
        player::checkTreeDepth(list);
    uint32_t count = list ? list->get_length() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        ContentElementObject* element = elementOfAtom(list->elementAt(i));
        if (auto* group = dynamic_cast<GroupElementObject*>(element)) {
            if (hasRotatedText(group->elements))
                return true;
        } else if (dynamic_cast<TextElementObject*>(element) && element->textRotation != player::Rotate0) {
            return true;
        }
    }
    return false;
}

// Tells a block's root element, which has a block but no parent group, from an element that is
// free to be placed.
bool isContentOfBlock(ContentElementObject* element)
{
    return element->textBlock && element->textBlock->content.get() == element;
}

// Whether list may become children of group: no nulls, no foreign kinds, no element that
// already has a place in a tree, none twice, and no rotated text under a rotated ancestor.
bool areValidNewElements(GroupElementObject* group, ObjectVectorObject* list)
{
    uint32_t count = list ? list->get_length() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        ContentElementObject* element = elementOfAtom(list->elementAt(i));
        // An element with a parent is refused, so a caller that moves children must clear their
        // groupElement first, as groupElements does.
        if (!element || element == group || !isUsableElement(element) || isContentOfBlock(element) || element->groupElement)
            return false;
        // Each entry is compared with those before it, so the cost grows with the square of the
        // list's length.
        for (uint32_t j = 0; j < i; ++j) {
            if (elementOfAtom(list->elementAt(j)) == element)
                return false;
        }
    }
    // The chain starts at the group itself, so the group's own rotation matters as well as its
    // ancestors'. A null or empty list passes.
    return !(count > 0 && group->hasRotationInChain() && hasRotatedText(list));
}

// Links a child to its new parent and passes the parent's block, if there is one, down the child's
// subtree. It does not touch the group's list, which the caller has to update.
void adoptChild(GroupElementObject* group, ContentElementObject* child)
{
    child->groupElement = group;
    if (group->textBlock)
        child->setTextBlock(group->textBlock);
}

void setElementsOf(GroupElementObject* group, ObjectVectorObject* list, MethodEnv* env)
{
    // The whole list is checked before any child is linked, so a refused list leaves the group as
    // it was.
    if (!areValidNewElements(group, list))
        throwInvalidParameter(env);
    if (!list) {
        group->elements = nullptr;
    } else if (list->get_length() > 0) {
        // The entries are copied into a vector of the group's own, so later changes the script
        // makes to its list do not reach the tree.
        ObjectVectorObject* children = newElementVector(env);
        for (uint32_t i = 0; i < list->get_length(); ++i) {
            Atom entry = list->elementAt(i);
            children->setUintProperty(i, entry);
            if (ContentElementObject* child = elementOfAtom(entry))
                adoptChild(group, child);
        }
        group->elements = children;
    }
    // In the constructor the group has no block yet, so this does nothing there.
    if (group->textBlock && group->textLength() != 0)
        group->textBlock->invalidateFrom(group->beginIndex());
}

// Off is for edits that leave the block's characters as they were, such as grouping, or whose
// caller invalidates for itself, as merging does.
enum class Invalidation { Off, On };
// Off is for children that already belong to a new parent; clearing their links would undo that
// move.
enum class Detach { Off, On };

// Replaces the children [begin, end) by the new ones; the removed children, or null when the
// group had no list (the new ones then become its list) or nothing was to be done.
ObjectVectorObject* replaceRange(GroupElementObject* group, int32_t begin, int32_t end, ObjectVectorObject* added,
    Invalidation invalidation, Detach detach, MethodEnv* env)
{
    uint32_t addedCount = added ? added->get_length() : 0;
    if (!group->elements) {
        // Without a list the only valid range is the empty one at 0.
        if (begin != 0 || end != 0)
            throwIndexOutOfBounds(env);
        setElementsOf(group, added, env);
        return nullptr;
    }
    // This comes before the range check, so an empty replacement at any index, even 99 in a group
    // of two, returns null instead of throwing.
    if (begin == end && addedCount == 0)
        return nullptr;
    int32_t length = int32_t(group->childCount());
    // Both ends may equal the length, which allows appending. The check precedes all changes to
    // the children.
    if (begin < 0 || begin > length || end < 0 || end > length || begin > end)
        throwIndexOutOfBounds(env);
    ObjectVectorObject* removed = newElementVector(env);
    int32_t changedAt = -1;
    for (int32_t i = begin; i < end; ++i) {
        Atom entry = group->elements->elementAt(uint32_t(i));
        removed->setUintProperty(uint32_t(i - begin), entry);
        ContentElementObject* child = elementOfAtom(entry);
        // The position has to be read before the links are cleared below, since it is found
        // through groupElement and textBlock. Only the first child that yields a position sets it.
        if (child && changedAt < 0)
            changedAt = child->beginIndex();
        if (child && detach == Detach::On) {
            child->groupElement = nullptr;
            child->setTextBlock(nullptr);
        }
    }
    // Adoption must follow the detaching above. When a group is ungrouped, detaching it clears the
    // block of its whole subtree, and adopting its children then gives them the block again; in
    // the other order they would end up without one.
    for (uint32_t i = 0; i < addedCount; ++i) {
        ContentElementObject* child = elementOfAtom(added->elementAt(i));
        if (!child)
            continue;
        adoptChild(group, child);
        if (changedAt < 0)
            changedAt = child->beginIndex();
    }
    // The index stays at begin because each removal moves the later entries down. Removing [1, 3)
    // from a, b, c, d takes b, then c, and leaves a, d.
    for (int32_t i = begin; i < end; ++i)
        group->elements->removeAt(begin);
    // Each insertion goes one place further on, which keeps the order: x and y put at 1 into a, d
    // give a, x, y, d.
    for (uint32_t i = 0; i < addedCount; ++i)
        group->elements->insertAt(begin + int32_t(i), added->elementAt(i));
    if (invalidation == Invalidation::On && changedAt >= 0 && group->textBlock)
        group->textBlock->invalidateFrom(changedAt);
    // A pure insertion returns an empty vector here, not null.
    return removed;
}

ObjectVectorObject* vectorOfOne(ContentElementObject* element, MethodEnv* env)
{
    ObjectVectorObject* list = newElementVector(env);
    list->setUintProperty(0, element->toAtom());
    return list;
}

void setElementFormat(ContentElementObject* element, ElementFormatObject* format)
{
    // A null format is accepted. One that is given to an element becomes locked, and nothing here
    // unlocks it again when the element takes another.
    invalidateElement(element);
    element->elementFormat = format;
    if (format)
        format->locked = true;
}

void setTextRotation(ContentElementObject* element, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwNullArgumentError("textRotation");
    // The two checks keep rotations from nesting: one looks up from the parent, the other down
    // through a group's children. They run before the name is decoded, so they win over the error
    // for an unknown name.
    if (element->groupElement && element->groupElement->hasRotationInChain())
        throwInvalidParameter(env);
    auto* group = dynamic_cast<GroupElementObject*>(element);
    if (group && hasRotatedText(group->elements))
        throwInvalidParameter(env);
    int32_t code = codeOfName(value, kRotationNames, player::RotateAuto);
    if (code < 0)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, "textRotation");
    // Stored only once all checks have passed, so a refused value leaves the old rotation in
    // place.
    element->textRotation = code;
    invalidateElement(element);
}

// The part the element constructors share. A null rotation throws here just as it does in the
// setter.
void initElement(ContentElementObject* element, ElementFormatObject* format, ScriptObject* mirror, String* rotation,
    MethodEnv* env)
{
    setElementFormat(element, format);
    element->eventMirror = mirror;
    setTextRotation(element, rotation, env);
}

void setText(TextElementObject* element, String* text)
{
    // A new text can shift all that follows it, so invalidation runs on from the element's start.
    // That start depends only on earlier siblings, so it is the same before and after the
    // assignment.
    element->text = text;
    if (element->textBlock)
        element->textBlock->invalidateFrom(element->beginIndex());
}

void replaceText(TextElementObject* element, int32_t begin, int32_t end, String* added, Invalidation invalidation,
    MethodEnv* env)
{
    String* text = element->text;
    if (!text) {
        // Null text has no characters, so only the range 0 to 0 fits, and the added text becomes
        // the whole text.
        if (begin != 0 || end != 0)
            throwIndexOutOfBounds(env);
        setText(element, added);
        return;
    }
    // As in replaceRange, an edit that changes nothing returns before the indexes are checked.
    if (begin == end && (!added || added->isEmpty()))
        return;
    if (begin < 0 || begin > text->length() || end < 0 || end > text->length())
        throwIndexOutOfBounds(env);
    AvmCore* core = env->toplevel()->core();
    // The result is the text before begin, the added text, and the text from end on. In "hello",
    // replacing 1 to 3 by "XY" gives "h" + "XY" + "lo" = "hXYlo".
    String* replaced = text->substring(0, begin);
    if (added)
        replaced = core->concatStrings(replaced, added);
    element->text = core->concatStrings(replaced, text->substring(end, text->length()));
    TextBlockObject* block = element->textBlock;
    if (invalidation == Invalidation::Off || !block)
        return;
    // Content below version 26 invalidates from the changed character: an edit at 2 in an element
    // that begins at 5 starts at 7. Content from that version on invalidates from the block's
    // first line to its last.
    if (playerCore(env)->corePlayer().contentVersion() < player::kReplaceFromFirstLineVersion) {
        block->invalidateFrom(begin + element->beginIndex());
        return;
    }
    block->invalidateLines(block->firstLine, block->lastLine, true);
}

ScriptObject* newTextElement(String* text, ElementFormatObject* format, MethodEnv* env)
{
    // The first slot is for the receiver and is not counted, so construct is told of two
    // arguments, the text and the format.
    Atom argv[3] = { nullObjectAtom, text ? text->toAtom() : nullObjectAtom, format ? format->toAtom() : nullObjectAtom };
    return api::display::objectOfAtom(textEngineClass(env, ApiClass::TextElement)->construct(2, argv));
}

} // namespace

// --- ContentElement

Atom glimt_text_engine_ContentElement_iinit(
    ContentElementObject* receiver, ElementFormatObject* elementFormat, ScriptObject* eventMirror, String* textRotation, MethodEnv* env)
{
    // Only the exact base class is refused; an instance of a subclass has other traits and goes
    // on.
    if (receiver->traits() == textEngineClass(env, ApiClass::ContentElement)->instanceTraits())
        env->toplevel()->throwArgumentError(kNotInstantiableError, "ContentElement");
    initElement(receiver, elementFormat, eventMirror, textRotation, env);
    return undefinedAtom;
}

Atom glimt_text_engine_ContentElement_set_elementFormat(ContentElementObject* receiver, ElementFormatObject* value, MethodEnv*)
{
    setElementFormat(receiver, value);
    return undefinedAtom;
}

String* glimt_text_engine_ContentElement_get_rawText(ContentElementObject* receiver, MethodEnv* env)
{
    return receiver->rawText(env->toplevel()->core());
}

String* glimt_text_engine_ContentElement_get_text(ContentElementObject* receiver, MethodEnv* env)
{
    return receiver->plainText(env->toplevel()->core());
}

String* glimt_text_engine_ContentElement_get_textRotation(ContentElementObject* receiver, MethodEnv* env)
{
    // Codes from RotateAuto up are reported to scripts as null and are not looked up in the name
    // table.
    if (receiver->textRotation >= player::RotateAuto)
        return nullptr;
    return nameOfCode(env, kRotationNames, receiver->textRotation);
}

Atom glimt_text_engine_ContentElement_set_textRotation(ContentElementObject* receiver, String* value, MethodEnv* env)
{
    setTextRotation(receiver, value, env);
    return undefinedAtom;
}

// --- TextElement

Atom glimt_text_engine_TextElement_iinit(TextElementObject* receiver, String* text, ElementFormatObject* elementFormat,
    ScriptObject* eventMirror, String* textRotation, MethodEnv* env)
{
    initElement(receiver, elementFormat, eventMirror, textRotation, env);
    // The text goes in after the shared part, so the format and rotation are set while the element
    // is still empty.
    setText(receiver, text);
    return undefinedAtom;
}

Atom glimt_text_engine_TextElement_set_text(TextElementObject* receiver, String* value, MethodEnv*)
{
    setText(receiver, value);
    return undefinedAtom;
}

Atom glimt_text_engine_TextElement_replaceText(
    TextElementObject* receiver, int32_t beginIndex, int32_t endIndex, String* newText, MethodEnv* env)
{
    replaceText(receiver, beginIndex, endIndex, newText, Invalidation::On, env);
    return undefinedAtom;
}

// --- GraphicElement

Atom glimt_text_engine_GraphicElement_iinit(GraphicElementObject* receiver, ScriptObject* graphic, double elementWidth,
    double elementHeight, ElementFormatObject* elementFormat, ScriptObject* eventMirror, String* textRotation, MethodEnv* env)
{
    Atom argv[1] = { nullObjectAtom };
    // The holder must exist before the graphic is set, because the setter adds the graphic to it.
    receiver->holder = api::display::objectOfAtom(textEngineClass(env, ApiClass::Sprite)->construct(0, argv));
    initElement(receiver, elementFormat, eventMirror, textRotation, env);
    glimt_text_engine_GraphicElement_set_graphic(receiver, graphic, env);
    // The sizes are written straight to the fields, without the invalidation the setters do.
    receiver->elementWidth = elementWidth;
    receiver->elementHeight = elementHeight;
    return undefinedAtom;
}

// The graphic always sits in the element's holder, which is what lines place.
Atom glimt_text_engine_GraphicElement_set_graphic(GraphicElementObject* receiver, ScriptObject* value, MethodEnv* env)
{
    api::display::DisplayTree tree(eventsOf(env));
    // The holder may already be empty although a graphic is recorded, for instance after a script
    // moved the graphic to another parent; there is then nothing to remove.
    if (receiver->graphic && receiver->holder && tree.numChildren(receiver->holder) > 0)
        tree.removeChild(env->toplevel(), receiver->holder, receiver->graphic);
    receiver->graphic = value;
    // Setting null only empties the holder, which itself stays in place.
    if (value && receiver->holder)
        tree.addChild(env->toplevel(), receiver->holder, value);
    return undefinedAtom;
}

Atom glimt_text_engine_GraphicElement_set_elementHeight(GraphicElementObject* receiver, double value, MethodEnv*)
{
    receiver->elementHeight = value;
    // The range is one position long, since a graphic is a single character of the block.
    if (receiver->textBlock)
        receiver->textBlock->invalidateRange(receiver->beginIndex(), 1, true);
    return undefinedAtom;
}

Atom glimt_text_engine_GraphicElement_set_elementWidth(GraphicElementObject* receiver, double value, MethodEnv*)
{
    receiver->elementWidth = value;
    if (receiver->textBlock)
        receiver->textBlock->invalidateRange(receiver->beginIndex(), 1, true);
    return undefinedAtom;
}

// --- GroupElement

Atom glimt_text_engine_GroupElement_iinit(GroupElementObject* receiver, ObjectVectorObject* elements,
    ElementFormatObject* elementFormat, ScriptObject* eventMirror, String* textRotation, MethodEnv* env)
{
    // The children go in first, so that the rotation check in initElement can see them.
    setElementsOf(receiver, elements, env);
    initElement(receiver, elementFormat, eventMirror, textRotation, env);
    return undefinedAtom;
}

int32_t glimt_text_engine_GroupElement_get_elementCount(GroupElementObject* receiver, MethodEnv*)
{
    return int32_t(receiver->childCount());
}

ContentElementObject* glimt_text_engine_GroupElement_getElementAt(GroupElementObject* receiver, int32_t index, MethodEnv* env)
{
    // The sign is tested before the cast, which would turn a negative index into a huge unsigned
    // one.
    if (!receiver->elements || index < 0 || uint32_t(index) >= receiver->childCount())
        throwIndexOutOfBounds(env);
    return receiver->childAt(uint32_t(index));
}

int32_t glimt_text_engine_GroupElement_getElementIndex(GroupElementObject* receiver, ContentElementObject* element, MethodEnv*)
{
    for (uint32_t i = 0; i < receiver->childCount(); ++i) {
        // Compares by identity and looks only at direct children, so an element inside a nested
        // group gives -1.
        if (receiver->childAt(i) == element)
            return int32_t(i);
    }
    return -1;
}

Atom glimt_text_engine_GroupElement_setElements(GroupElementObject* receiver, ObjectVectorObject* value, MethodEnv* env)
{
    setElementsOf(receiver, value, env);
    return undefinedAtom;
}

GroupElementObject* glimt_text_engine_GroupElement_groupElements(
    GroupElementObject* receiver, int32_t beginIndex, int32_t endIndex, MethodEnv* env)
{
    int32_t length = int32_t(receiver->childCount());
    // The end is exclusive and may equal the start, but the start must name an existing child, so
    // an empty group cannot be appended at the end.
    if (!receiver->elements || beginIndex < 0 || beginIndex >= length || endIndex < beginIndex || endIndex > length)
        throwIndexOutOfBounds(env);
    ObjectVectorObject* moved = newElementVector(env);
    for (int32_t i = beginIndex; i < endIndex; ++i) {
        Atom entry = receiver->elements->elementAt(uint32_t(i));
        moved->setUintProperty(uint32_t(i - beginIndex), entry);
        // The new group's constructor refuses elements that have a parent, so the old link must be
        // cleared before it runs.
        if (ContentElementObject* child = elementOfAtom(entry))
            child->groupElement = nullptr;
    }
    Atom argv[2] = { nullObjectAtom, moved->toAtom() };
    auto* group = static_cast<GroupElementObject*>(
        api::display::objectOfAtom(textEngineClass(env, ApiClass::GroupElement)->construct(1, argv)));
    // The new group takes the place of the range: grouping 1 to 3 of a, b, c, d gives a, G, d,
    // with G holding b and c. Detaching is off because b and c now belong to G, and the adoption
    // of G hands the receiver's block down to them.
    replaceRange(receiver, beginIndex, endIndex, vectorOfOne(group, env), Invalidation::Off, Detach::Off, env);
    return group;
}

Atom glimt_text_engine_GroupElement_ungroupElements(GroupElementObject* receiver, int32_t groupIndex, MethodEnv* env)
{
    if (!receiver->elements || groupIndex < 0 || uint32_t(groupIndex) >= receiver->childCount())
        throwIndexOutOfBounds(env);
    auto* group = dynamic_cast<GroupElementObject*>(receiver->childAt(uint32_t(groupIndex)));
    if (!group)
        throwInvalidParameter(env);
    // An empty group is left where it is.
    if (group->childCount() < 1)
        return undefinedAtom;
    // The group's children take over its single place in their order, so a, G, d becomes a, b, c,
    // d again.
    replaceRange(receiver, groupIndex, groupIndex + 1, group->elements, Invalidation::Off, Detach::On, env);
    return undefinedAtom;
}

TextElementObject* glimt_text_engine_GroupElement_mergeTextElements(
    GroupElementObject* receiver, int32_t beginIndex, int32_t endIndex, MethodEnv* env)
{
    int32_t length = int32_t(receiver->childCount());
    if (!receiver->elements || beginIndex < 0 || beginIndex >= length || endIndex < 0 || endIndex > length || beginIndex > endIndex)
        throwIndexOutOfBounds(env);
    auto* first = dynamic_cast<TextElementObject*>(receiver->childAt(uint32_t(beginIndex)));
    if (!first)
        throwInvalidParameter(env);
    // An empty range merges nothing and returns the element at its start unchanged.
    if (beginIndex == endIndex)
        return first;
    // All the elements are checked before anything is changed, so a graphic or group in the range
    // leaves the receiver untouched.
    for (int32_t i = beginIndex; i < endIndex; ++i) {
        if (!dynamic_cast<TextElementObject*>(receiver->childAt(uint32_t(i))))
            throwInvalidParameter(env);
    }
    AvmCore* core = env->toplevel()->core();
    String* merged = core->emptyString();
    for (int32_t i = beginIndex; i < endIndex; ++i) {
        String* part = receiver->childAt(uint32_t(i))->rawText(core);
        if (part && !part->isEmpty())
            merged = core->concatStrings(merged, part);
    }
    // The first element stays and keeps its format, while the rest are removed and detached. For a
    // range of one element this call does nothing.
    replaceRange(receiver, beginIndex + 1, endIndex, nullptr, Invalidation::Off, Detach::On, env);
    // Does the invalidation that the removal left out, from the first element's start. "ab", "cd"
    // and "e" become one element "abcde".
    setText(first, merged);
    return first;
}

TextElementObject* glimt_text_engine_GroupElement_splitTextElement(
    GroupElementObject* receiver, int32_t elementIndex, int32_t splitIndex, MethodEnv* env)
{
    if (!receiver->elements || elementIndex < 0 || uint32_t(elementIndex) >= receiver->childCount())
        throwIndexOutOfBounds(env);
    auto* element = dynamic_cast<TextElementObject*>(receiver->childAt(uint32_t(elementIndex)));
    if (!element)
        throwInvalidParameter(env);
    String* text = element->text;
    // The split must leave at least one character behind it, so the text's length is refused,
    // while 0 is allowed and gives an empty head.
    if (!text || splitIndex < 0 || splitIndex >= text->length())
        throwIndexOutOfBounds(env);
    // The new element takes the front part and the existing one keeps the rest. Splitting "hello"
    // at 2 gives a new "he", followed by the old element with "llo", which is returned.
    ScriptObject* head = newTextElement(text->substring(0, splitIndex), element->elementFormat, env);
    replaceText(element, 0, splitIndex, nullptr, Invalidation::Off, env);
    // An empty range at the element's own index inserts the head just before it and removes
    // nothing.
    replaceRange(receiver, elementIndex, elementIndex, vectorOfOne(elementOfAtom(head->toAtom()), env), Invalidation::Off,
        Detach::On, env);
    return element;
}

ObjectVectorObject* glimt_text_engine_GroupElement_replaceElements(
    GroupElementObject* receiver, int32_t beginIndex, int32_t endIndex, ObjectVectorObject* newElements, MethodEnv* env)
{
    // replaceRange checks the new elements only when the group has no list, so the check for the
    // other case has to be made here.
    if (!areValidNewElements(receiver, newElements))
        throwInvalidParameter(env);
    return replaceRange(receiver, beginIndex, endIndex, newElements, Invalidation::On, Detach::On, env);
}

ContentElementObject* glimt_text_engine_GroupElement_getElementAtCharIndex(
    GroupElementObject* receiver, int32_t charIndex, MethodEnv* env)
{
    if (charIndex >= 0 && receiver->elements) {
        int32_t sum = 0;
        for (uint32_t i = 0; i < receiver->childCount(); ++i) {
            ContentElementObject* child = receiver->childAt(i);
            if (child)
                sum += child->textLength();
            // The sum is the end of the current child, exclusive. With "abc" and "de", index 3
            // fails 3 < 3 and then passes 3 < 5, giving the second. Children without length are
            // never returned, and a position inside a nested group gives that group.
            if (charIndex < sum)
                return child;
        }
    }
    // Reached for a negative index, for a group without a list, and for an index at or past the
    // end of the text.
    throwIndexOutOfBounds(env);
}

} // namespace pondrak::playerlib

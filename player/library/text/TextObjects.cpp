/*
 * Creates the class objects and instances of the native text classes, and links style sheets to
 * the text fields that use them. A StyleSheetImpl enters itself in its sheet's user list when
 * constructed and leaves it when destroyed. While a field reads HTML, applyStyle looks up a
 * TextFormat in the sheet and copies its record into the field's formats. In the other direction,
 * refreshUsers goes through the user list and has the fields format their text again. Script
 * errors raised by a style lookup stop inside readGuarded.
 */
#include "player/library/text/TextObjects.h"

#include "gc/GC.h"
#include "movie/display/EditTextField.h"
#include "movie/display/StaticTextSnapshot.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"

#include <algorithm>
#include <csetjmp>
#include <new>

namespace player {

namespace {

// Passed to the class object as its instance creator. The size of the concrete type goes to the
// allocator so that the native members fit, and the object is then constructed in place in
// collector memory.
template <typename Object> pondrak::ScriptObject* createTextInstance(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(Object));
    return new (memory) Object(traits, cls->prototypePtr());
}

// Pairs a class type with its instance type, so the closure is given the creator that builds the
// matching native object.
template <typename Class, typename Object> pondrak::ClassClosure* createTextClass(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made
        = new (pondrak::ClassClosure::allocClassObject(cvtable, sizeof(Class))) Class(cvtable, createTextInstance<Object>);
    made->createVanillaPrototype();
    return made;
}

// The table's property of that name; undefined when reading it throws (the error is dropped).
// Nothing with a destructor lives here: a throw jumps over this frame.
[[gnu::noinline]] pondrak::Atom readGuarded(pondrak::AvmCore* core, pondrak::ScriptObject* table, pondrak::Atom name)
{
    pondrak::Atom value = pondrak::undefinedAtom;
    pondrak::ExceptionFrame frame;
    // Catches whatever the property read throws. endTry runs only on the path that did not throw;
    // the other path goes through beginCatch instead.
    frame.beginTry(core, pondrak::ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer) == 0) {
        value = table->getAtomProperty(name);
        frame.endTry();
    } else {
        frame.beginCatch();
        // Assigned again because a local changed after setjmp has no dependable value once longjmp
        // has returned here.
        value = pondrak::undefinedAtom;
    }
    return value;
}

} // namespace

pondrak::ClassClosure* TextFormatClass::createClassClosure(pondrak::VTable* cvtable)
{
    return createTextClass<TextFormatClass, TextFormatObject>(cvtable);
}

pondrak::ClassClosure* StyleSheetClass::createClassClosure(pondrak::VTable* cvtable)
{
    return createTextClass<StyleSheetClass, StyleSheetObject>(cvtable);
}

pondrak::ClassClosure* FontClass::createClassClosure(pondrak::VTable* cvtable)
{
    return createTextClass<FontClass, FontObject>(cvtable);
}

pondrak::ClassClosure* TextSnapshotClass::createClassClosure(pondrak::VTable* cvtable)
{
    return createTextClass<TextSnapshotClass, TextSnapshotObject>(cvtable);
}

// Defined here, where StaticTextSnapshot is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TextSnapshotObject::~TextSnapshotObject() = default;

void TextSnapshotObject::setSnapshot(std::unique_ptr<movie::StaticTextSnapshot> snapshot)
{
    // Destroys any snapshot held before, so pointers obtained earlier from snapshot() become
    // invalid.
    m_snapshot = std::move(snapshot);
}

TextFormatObject* StyleSheetObject::getStyleAsTextFormat(const std::string& name)
{
    pondrak::ScriptObject* styles = m_styles;
    if (!styles)
        return nullptr;
    // Only ASCII letters are folded: "H1" looks up "h1", while the bytes of other UTF-8 characters
    // pass unchanged.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    pondrak::AvmCore* scriptCore = core();
    pondrak::String* key = scriptCore->internStringUTF8(
        reinterpret_cast<const uint8_t*>(lower.data()), static_cast<int32_t>(lower.size()));
    // A throw inside the lookup lands in readGuarded's own frame, so the string held here is still
    // destroyed normally.
    pondrak::Atom value = readGuarded(scriptCore, styles, key->toAtom());
    // Both tests are needed: a null object carries the object kind too.
    if (pondrak::atomKind(value) != pondrak::kObjectType || pondrak::isNullOrUndefined(value))
        return nullptr;
    return dynamic_cast<TextFormatObject*>(static_cast<pondrak::ScriptObject*>(pondrak::atomPointer(value)));
}

void StyleSheetObject::refreshUsers()
{
    // A field may take a new sheet while it formats its text: walk a copy.
    std::vector<StyleSheetImpl*> users = m_users;
    for (StyleSheetImpl* user : users) {
        // An earlier reapply may have removed this user, and its pointer may then be dangling.
        // Only the address is compared until it is found in the live list.
        if (std::find(m_users.begin(), m_users.end(), user) != m_users.end())
            user->reapply();
    }
}

StyleSheetImpl::StyleSheetImpl(StyleSheetObject* sheet, movie::EditTextField& field)
    : m_sheet(grumel::collectorOf(sheet))
    , m_field(field)
{
    // The rooted member is first bound to the sheet's collector, then pointed at the sheet.
    m_sheet = sheet;
    sheet->m_users.push_back(this);
}

StyleSheetImpl::~StyleSheetImpl()
{
    // The sheet is still rooted by m_sheet at this point, so its user list is valid.
    std::vector<StyleSheetImpl*>& users = m_sheet->m_users;
    users.erase(std::remove(users.begin(), users.end(), this), users.end());
}

// Returns -1, with both formats unchanged, if the sheet has no such style; otherwise the display
// number of the style.
int StyleSheetImpl::applyStyle(
    const std::string& key, textfields::ECharFormat& character, textfields::EParaFormat& paragraph, int contentVersion)
{
    TextFormatObject* format = m_sheet->getStyleAsTextFormat(key);
    if (!format)
        return -1;
    const textfields::TextFormatRecord& record = format->record();
    record.applyToCharFormat(character, contentVersion, m_field.allowsLargeText());
    record.applyToParaFormat(paragraph);
    // An unrecognised display shows as a block.
    return record.display == textfields::TextFormatRecord::DisplayUnknown ? textfields::TextFormatRecord::DisplayBlock
                                                                         : record.display;
}

// The text is formatted first and the field marked for redrawing after that.
void StyleSheetImpl::reapply()
{
    m_field.field().reapplyStyleSheet();
    m_field.markDirty();
}

} // namespace player

#pragma once

#include "gc/GC.h"
#include "gc/GCRootedMember.h"
#include "text/fields/RichEditHost.h"
#include "text/fields/TextFormatRecord.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/library/Array/ArrayNatives.h"

#include <memory>
#include <string>
#include <vector>

namespace movie {
class EditTextField;
class StaticTextSnapshot;
struct SCharacter;
}

namespace pondrak {
class String;
}

namespace player {

class TextFormatClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of TextFormat: its record, every property unset and display "block" when
// made.
class TextFormatObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    textfields::TextFormatRecord& record() { return m_record; }

private:
    textfields::TextFormatRecord m_record;
};

class StyleSheetClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class StyleSheetImpl;

// The native half of StyleSheet: the style table (_styles: lower-case names to TextFormats),
// the CSS objects the styles were made from, and the fields whose text the sheet formats.
class StyleSheetObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    pondrak::ScriptObject* styles() const { return m_styles; }
    void setStyles(pondrak::ScriptObject* styles) { m_styles = styles; }
    pondrak::ScriptObject* cssObjects() const { return m_css; }
    void setCssObjects(pondrak::ScriptObject* css) { m_css = css; }

    // The TextFormat stored under the name (lower-cased), or null. A script error thrown by
    // the lookup is caught here: the text field engine never sees one.
    TextFormatObject* getStyleAsTextFormat(const std::string& name);
    // Every field that uses the sheet formats its HTML text again.
    void refreshUsers();

private:
    friend class StyleSheetImpl;

    grumel::GCMember<pondrak::ScriptObject> m_styles;
    grumel::GCMember<pondrak::ScriptObject> m_css;
    std::vector<StyleSheetImpl*> m_users;
};

// What a text field holds of its style sheet: the sheet, kept alive while the field uses it,
// and the styles applied to the field's formats as it reads HTML.
class StyleSheetImpl final : public textfields::StyleSheetStyles {
public:
    StyleSheetImpl(StyleSheetObject* sheet, movie::EditTextField& field);
    ~StyleSheetImpl() override;

    StyleSheetObject* sheet() const { return m_sheet; }
    int applyStyle(const std::string& key, textfields::ECharFormat& character, textfields::EParaFormat& paragraph,
        int contentVersion) override;
    void reapply();

private:
    grumel::GCRootedMember<StyleSheetObject> m_sheet;
    movie::EditTextField& m_field;
};

// The class object of Font: the fonts registered in its toplevel, one table for classic fonts
// and one for compact fonts, each an Array in registration order.
class FontClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    pondrak::ArrayObject* registered(bool compact) const { return compact ? m_compact : m_classic; }
    void setRegistered(bool compact, pondrak::ArrayObject* table)
    {
        if (compact)
            m_compact = table;
        else
            m_classic = table;
    }

private:
    grumel::GCMember<pondrak::ArrayObject> m_classic;
    grumel::GCMember<pondrak::ArrayObject> m_compact;
};

// The native half of Font: its registration key, name, type and style, all null until the
// font is described from its character or made for a device family.
class FontObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    pondrak::String* key() const { return m_key; }
    pondrak::String* name() const { return m_name; }
    pondrak::String* type() const { return m_type; }
    pondrak::String* style() const { return m_style; }
    void setKey(pondrak::String* key) { m_key = key; }
    void set(pondrak::String* name, pondrak::String* type, pondrak::String* style)
    {
        m_name = name;
        m_type = type;
        m_style = style;
    }
    // Fills the strings from a font character; nothing for any other character. The name
    // comes from the font's own record, read within its bounds.
    void describe(const movie::SCharacter& font);
    bool isCompact() const;

private:
    grumel::GCMember<pondrak::String> m_key;
    grumel::GCMember<pondrak::String> m_name;
    grumel::GCMember<pondrak::String> m_type;
    grumel::GCMember<pondrak::String> m_style;
};

class TextSnapshotClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of TextSnapshot: the snapshot of its container's static text, which lives as
// long as the object. A snapshot a script constructed itself has none and answers nothing.
class TextSnapshotObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~TextSnapshotObject();

    movie::StaticTextSnapshot* snapshot() const { return m_snapshot.get(); }
    void setSnapshot(std::unique_ptr<movie::StaticTextSnapshot> snapshot);

private:
    std::unique_ptr<movie::StaticTextSnapshot> m_snapshot;
};

} // namespace player

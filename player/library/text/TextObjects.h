#pragma once

#include "gc/GC.h"
#include "gc/GCRootedMember.h"
#include "text/fields/RichEditHost.h"
#include "text/fields/TextFormatRecord.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <string>
#include <vector>

namespace movie {
class EditTextField;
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

} // namespace player

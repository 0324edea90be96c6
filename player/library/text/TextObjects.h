#pragma once

#include "text/fields/TextFormatRecord.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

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

} // namespace player

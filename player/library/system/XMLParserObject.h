#pragma once

#include "gc/GC.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/E4XParser.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <optional>

namespace pondrak {
class String;
class Toplevel;
}

namespace player {

class XMLParserClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of glimt.xml's internal XMLParser: the core XML tokenizer over one source
// text, handing out a token at a time into an XMLTag.
class XMLParserObject : public pondrak::PlainObject {
public:
    XMLParserObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);

    // Natives. A null source or tag is TypeError 2007; getNext before startParse names
    // "parser".
    void startParse(pondrak::String* source, bool ignoreWhite);
    int32_t getNext(pondrak::ScriptObject* tag);

    // The next token into a native tag, with getNext's status; a parser not started is at its
    // end.
    int32_t nextToken(pondrak::E4XTag& tag) { return m_tokenizer ? m_tokenizer->next(tag) : -1; }

private:
    // The text the tokenizer reads, held here so that it lives as long as the tokenizer.
    grumel::GCMember<pondrak::String> m_source;
    std::optional<pondrak::E4XParser> m_tokenizer;
};

// A token's attributes as a new plain Object, names set in source order (a later duplicate
// overwrites an earlier one), or null for a token without attributes.
pondrak::ScriptObject* xmlTagAttributes(pondrak::Toplevel* toplevel, const pondrak::E4XTag& tag);

} // namespace player

#pragma once

#include "shared/xml/XMLTokenizer.h"

#include <cstddef>
#include <cstdint>

namespace legacy {

template <typename Unit> bool isMarkupWhite(Unit c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The end of the element name that starts at p: the first white space, '>', "/>" or the 0
// ending the text.
template <typename Unit> const Unit* elementNameEnd(const Unit* p)
{
    while (*p && !isMarkupWhite(*p) && *p != '>' && !(*p == '/' && p[1] == '>'))
        ++p;
    return p;
}

// The '>' that closes the doctype at start, past the '<'s of its internal subset, or the 0
// ending the text when it is not closed.
template <typename Unit> const Unit* doctypeEnd(const Unit* start)
{
    int depth = 0;
    const Unit* p = start + 1;
    for (; *p; ++p) {
        if (*p == '<')
            ++depth;
        else if (*p == '>' && depth-- == 0)
            break;
    }
    return p;
}

template <typename Unit> struct AttributeSpan {
    const Unit* name;
    size_t nameLength;
    const Unit* value;
    size_t valueLength;
};

// One attribute of an element at p (white space already skipped): name, '=', a quoted value. Answers 0
// with the spans and p past the closing quote, or an error code with p where the fault was found.
template <typename Unit> int scanAttribute(const Unit*& p, int32_t contentVersion, AttributeSpan<Unit>* out)
{
    out->name = p;
    while (*p && !isMarkupWhite(*p) && *p != '=' && *p != '>')
        ++p;
    out->nameLength = static_cast<size_t>(p - out->name);
    while (isMarkupWhite(*p))
        ++p;
    if (!out->nameLength || *p != '=')
        return kXMLMalformedTag;
    ++p;
    while (isMarkupWhite(*p))
        ++p;
    if (*p != '"' && *p != '\'')
        return kXMLMalformedTag;
    Unit quote = *p++;
    out->value = p;
    for (; *p != quote; ++p) {
        bool forbidden = *p == '<' || !*p || (contentVersion <= 6 && (*p == '\n' || *p == '\r'));
        if (forbidden)
            return kXMLForbiddenCharacter;
    }
    out->valueLength = static_cast<size_t>(p - out->value);
    ++p;
    return 0;
}

} // namespace legacy

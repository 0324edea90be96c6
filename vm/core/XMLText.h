#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class AvmCore;
class String;
class StringCore;

// The text operations that E4X, the escape instructions and the namespace constructors
// share: the XML name test and the escaping of element text and attribute values. The
// core's atom forms (isXMLName, toXMLString, escapeAttributeValue of any value) convert
// the value to a string and call these.

// Whether the text is an unqualified XML name: a Letter or "_" first, then Letters,
// Digits, CombiningChars, Extenders, "-", "." and "_". Null and empty texts are not.
bool isXMLNameText(const String* text);

// Element text: "&", "<", ">" and NUL as references; with trim, leading and trailing
// tabs, line feeds, carriage returns and spaces are left out.
String* escapeElementValue(StringCore* core, const String* text, bool trim);

// Attribute value: NUL, tab, line feed, carriage return, "\"", "&" and "<" as references;
// ">" stays.
String* escapeAttributeText(StringCore* core, const String* text);

// The forms over any value: null and undefined are no XML name; other values are tested
// and escaped as their strings.
bool isXMLName(AvmCore* core, Atom value);
String* escapeAttributeValue(AvmCore* core, Atom value);

} // namespace pondrak

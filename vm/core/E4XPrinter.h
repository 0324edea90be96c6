#pragma once

#include "vm/core/E4XParser.h"

namespace pondrak {

class AvmCore;
class E4XNode;
class String;

// The text form of a node as toXMLString() gives it under the settings: namespaces are
// declared where the printed names need them, with prefixes made up ("" first, then
// "aaa", "aab", ...) for namespaces the tree declares nowhere. With withChildren false
// only an element's start tag is written. Null with error 1023 when the tree is deeper
// than the native stack allows.
String* printE4XNode(
    AvmCore* core, const E4XNode* node, const E4XSettings& settings, E4XError& error, bool withChildren = true);

// toString(): the value of attributes, texts and CDATA sections; for an element with
// simple content its texts joined (comments and processing instructions left out);
// otherwise the printed form.
String* e4xNodeToString(AvmCore* core, const E4XNode* node, const E4XSettings& settings, E4XError& error);

} // namespace pondrak

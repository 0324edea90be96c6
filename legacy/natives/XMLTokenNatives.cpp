// Class 300: the tokens of a markup text handed to script as plain objects.
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "shared/xml/XMLTokenizer.h"

namespace legacy {

namespace {

ScriptAtom textAtom(CorePlayer* player, const char* text)
{
    ScriptAtom atom;
    atom.initString(player, text ? text : "", player->calcContentVersion());
    return atom;
}

// One token as an object: "type", "value", "empty" and "attrs" (each attribute as a string, in the
// token's list order).
ScriptObject* tokenObject(CorePlayer* player, const XMLToken& token)
{
    ScriptObject* object = player->newScriptObject(0);
    ScriptObject* attributes = player->newScriptObject(0);
    if (!object || !attributes)
        return nullptr;
    ScriptAtom value;
    value.initInt(token.type, player);
    object->setVariableByName("type", value, 0);
    object->setVariableByName("value", textAtom(player, token.value), 0);
    value.initBoolean(token.empty != 0);
    object->setVariableByName("empty", value, 0);
    for (const XMLAttribute* attribute = token.attributes; attribute; attribute = attribute->next)
        attributes->setVariableByName(attribute->name, textAtom(player, attribute->value), 0);
    value.initObject(attributes);
    object->setVariableByName("attrs", value, 0);
    return object;
}

} // namespace

void xmlTokenNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (call.methodId != 0 || call.argc != 3)
        return;
    ScriptObject* list = call.args[1].getObject();
    if (!list)
        return;
    char* text = player->toCString(call.args[0]);
    if (!text)
        return;
    XMLTokenizer tokenizer;
    tokenizer.setText(text, player->calcContentVersion(), player->useCodePage(), true, player->toBoolean(call.args[2]));
    grumel::systemFree(text);
    XMLToken token;
    int result = 0;
    for (int32_t index = 0;; ++index) {
        result = tokenizer.nextToken(token, kPlayerEntityTable);
        if (result)
            break;
        ScriptAtom element;
        element.initObject(tokenObject(player, token));
        list->setElement(index, element);
    }
    call.result.initInt(result == kXMLEnd ? 0 : result, player);
}

} // namespace legacy

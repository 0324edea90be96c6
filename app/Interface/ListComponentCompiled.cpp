// The compiled methods of the list component: gt.data.DataProvider keeps its rows in an Array
// slot; gt.controls.List draws one text field per row, made again whenever its provider, its
// columns or its row height change.

#include "abc/playerlib.h"
#include "app/CoreScript/ModelScript.h"
#include "app/Interface/BenchSupport.h"

#include <cmath>
#include <string>

namespace pondrak::labblock {

namespace {

using bench::Ops;

constexpr double kDefaultRowHeight = 24;
constexpr double kLineWidth = 240;
// What separates two fields of a line.
constexpr const char* kFieldGap = "  ";

ArrayObject* rowsOf(ScriptObject* provider, MethodEnv* env)
{
    return arrayOf(slotOf(provider, "_items", env));
}

ArrayObject* copyOf(ArrayObject* from, MethodEnv* env)
{
    ArrayObject* copy = newArray(env);
    for (uint32_t i = 0; from && i < from->get_length(); ++i)
        push(copy, from->getUintProperty(i));
    return copy;
}

ScriptObject* providerOf(ScriptObject* list, MethodEnv* env)
{
    Atom provider = slotOf(list, "_dataProvider", env);
    return isNullOrUndefined(provider) ? nullptr : atomToScriptObject(provider);
}

// The row at an index of the list's provider, or undefined past its end.
Atom rowAt(ScriptObject* list, uint32_t index, MethodEnv* env)
{
    ScriptObject* provider = providerOf(list, env);
    ArrayObject* rows = provider ? rowsOf(provider, env) : nullptr;
    if (!rows || index >= rows->get_length())
        return undefinedAtom;
    return rows->getUintProperty(index);
}

// One line: the row's fields named by the columns, in their order; fields the row lacks are
// left out, and a row that is no object shows as its own text.
std::string lineOf(const Ops& ops, ScriptObject* list, Atom row)
{
    if (isNullOrUndefined(row))
        return std::string();
    if (!isObjectAtom(row))
        return textOf(coreOf(ops.env)->atomToString(row)->toAtom(), ops.env);
    std::string line;
    ArrayObject* columns = arrayOf(slotOf(list, "_columns", ops.env));
    for (uint32_t i = 0; columns && i < columns->get_length(); ++i) {
        Atom name = columns->getUintProperty(i);
        if (isNullOrUndefined(name))
            continue;
        Atom value = ops.at(row, textOf(coreOf(ops.env)->atomToString(name)->toAtom(), ops.env));
        if (isNullOrUndefined(value))
            continue;
        if (!line.empty())
            line += kFieldGap;
        line += textOf(coreOf(ops.env)->atomToString(value)->toAtom(), ops.env);
    }
    return line;
}

} // namespace

// --- gt.data.DataProvider

Atom gt_data_DataProvider_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom gt_data_DataProvider_iinit(ScriptObject* receiver, Atom value, MethodEnv* env)
{
    setSlot(receiver, "_items", copyOf(arrayOf(value), env)->toAtom(), env);
    return undefinedAtom;
}

uint32_t gt_data_DataProvider_get_length(ScriptObject* receiver, MethodEnv* env)
{
    return rowsOf(receiver, env)->get_length();
}

Atom gt_data_DataProvider_addItem(ScriptObject* receiver, Atom item, MethodEnv* env)
{
    push(rowsOf(receiver, env), item);
    return undefinedAtom;
}

// A row past the end is the range error a list's index raises.
Atom gt_data_DataProvider_getItemAt(ScriptObject* receiver, uint32_t index, MethodEnv* env)
{
    ArrayObject* rows = rowsOf(receiver, env);
    if (index >= rows->get_length())
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    return rows->getUintProperty(index);
}

Atom gt_data_DataProvider_removeAll(ScriptObject* receiver, MethodEnv* env)
{
    setSlot(receiver, "_items", newArray(env)->toAtom(), env);
    return undefinedAtom;
}

ArrayObject* gt_data_DataProvider_toArray(ScriptObject* receiver, MethodEnv* env)
{
    return copyOf(rowsOf(receiver, env), env);
}

// --- gt.controls.List

Atom gt_controls_List_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

Atom gt_controls_List_iinit(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    ArrayObject* columns = newArray(env);
    push(columns, ops.str("label"));
    setSlot(receiver, "_columns", columns->toAtom(), env);
    setSlot(receiver, "_rowHeight", ops.number(kDefaultRowHeight), env);
    playerlib::glimt_display_Sprite_iinit(receiver, env);
    return undefinedAtom;
}

ScriptObject* gt_controls_List_get_dataProvider(ScriptObject* receiver, MethodEnv* env)
{
    return providerOf(receiver, env);
}

Atom gt_controls_List_set_dataProvider(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    setSlot(receiver, "_dataProvider", value ? value->toAtom() : nullObjectAtom, env);
    return gt_controls_List_private_drawLines(receiver, env);
}

ArrayObject* gt_controls_List_get_columns(ScriptObject* receiver, MethodEnv* env)
{
    return copyOf(arrayOf(slotOf(receiver, "_columns", env)), env);
}

// The list keeps its own copy, so that a later change of the caller's Array shows nothing
// until it is set again.
Atom gt_controls_List_set_columns(ScriptObject* receiver, ArrayObject* value, MethodEnv* env)
{
    setSlot(receiver, "_columns", copyOf(value, env)->toAtom(), env);
    return gt_controls_List_private_drawLines(receiver, env);
}

double gt_controls_List_get_rowHeight(ScriptObject* receiver, MethodEnv* env)
{
    return numberField(receiver, "_rowHeight", env);
}

// A height that is no positive number keeps the one before.
Atom gt_controls_List_set_rowHeight(ScriptObject* receiver, double value, MethodEnv* env)
{
    if (!(value > 0) || !std::isfinite(value))
        return undefinedAtom;
    setNumberField(receiver, "_rowHeight", value, env);
    return gt_controls_List_private_drawLines(receiver, env);
}

uint32_t gt_controls_List_get_length(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* provider = providerOf(receiver, env);
    return provider ? rowsOf(provider, env)->get_length() : 0;
}

Atom gt_controls_List_getItemAt(ScriptObject* receiver, uint32_t index, MethodEnv* env)
{
    return rowAt(receiver, index, env);
}

String* gt_controls_List_lineText(ScriptObject* receiver, uint32_t index, MethodEnv* env)
{
    return scriptText(env, lineOf(Ops(env), receiver, rowAt(receiver, index, env)));
}

Atom gt_controls_List_private_drawLines(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    while (ops.num(self, "numChildren") > 0)
        ops.call(self, "removeChildAt", { ops.number(0) });
    uint32_t count = gt_controls_List_get_length(receiver, env);
    double rowHeight = numberField(receiver, "_rowHeight", env);
    for (uint32_t i = 0; i < count; ++i) {
        Atom field = ops.makeDefinition("glimt.text.TextField");
        ops.setFlag(field, "selectable", false);
        ops.setNum(field, "width", kLineWidth);
        ops.setNum(field, "height", rowHeight);
        ops.setNum(field, "y", i * rowHeight);
        ops.setNum(field, "textColor", 0xFFFFFF);
        ops.setText(field, "text", lineOf(ops, receiver, rowAt(receiver, i, env)));
        ops.call(self, "addChild", { field });
    }
    return undefinedAtom;
}

void makeListComponentClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object, ClassClosure* sprite)
{
    createScriptClass(env, global, classIndex_gt_data_DataProvider, object);
    createScriptClass(env, global, classIndex_gt_controls_List, sprite);
}

} // namespace pondrak::labblock

// The compiled methods of StringUtils: the trimming and counting of the data-file dialect
// (app/CoreScript/model/CsvTable) over script strings and token arrays.

#include "abc/labblock.h"
#include "app/CoreScript/model/CsvTable.h"
#include "app/Interface/BlockSupport.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"

#include <optional>
#include <vector>

namespace pondrak::labblock {

namespace {

// The texts of a token list; none for null (the default list).
std::optional<std::vector<std::string>> tokensOf(ArrayObject* tokens, MethodEnv* env)
{
    // Null and an empty array differ: null gives no list, while an empty array gives a list
    // without tokens.
    if (!tokens)
        return std::nullopt;
    std::vector<std::string> texts;
    // Elements are converted to strings first, so a token array may hold values that are not
    // strings, such as numbers.
    for (uint32_t i = 0; i < tokens->get_length(); ++i)
        texts.push_back(utf8(coreOf(env)->atomToString(tokens->getUintProperty(i)), env));
    return texts;
}

ArrayObject* textArray(MethodEnv* env, std::initializer_list<const char*> texts)
{
    ArrayObject* made = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), uint32_t(texts.size()));
    // Inserting at the current length appends, so the array keeps the order of the given texts.
    for (const char* text : texts)
        made->insertAt(int32_t(made->get_length()), coreOf(env)->internConstantStringLatin1(text)->toAtom());
    return made;
}

// The shared path of the three trims: text and tokens become UTF-8, the given function trims them,
// and its result becomes a new script string.
template <typename Trim> String* trimmed(String* text, ArrayObject* tokens, MethodEnv* env, Trim trim)
{
    // The list is a local here because the trim function receives a bare pointer into it, which
    // must stay valid until the call returns. No list is passed as a null pointer.
    std::optional<std::vector<std::string>> list = tokensOf(tokens, env);
    return scriptText(env, trim(utf8(text, env), list ? &*list : nullptr));
}

} // namespace

Atom StringUtils_iinit(ScriptObject*, MethodEnv*) { return undefinedAtom; }

Atom StringUtils_cinit(ClassClosure* cls, MethodEnv* env)
{
    // Runs at class initialisation and fills the two token lists by slot name, so scripts can read
    // them as static members.
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "NEWLINE_TOKENS", env), textArray(env, { "\n", "\r" })->toAtom());
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "WHITESPACE_TOKENS", env), textArray(env, { " ", "\t" })->toAtom());
    return undefinedAtom;
}

String* StringUtils_static_trim(ClassClosure*, String* text, ArrayObject* tokens, MethodEnv* env)
{
    return trimmed(text, tokens, env, [](std::string_view t, const std::vector<std::string>* l) { return lab::CsvTable::trim(t, l); });
}

String* StringUtils_static_trimLeft(ClassClosure*, String* text, ArrayObject* tokens, MethodEnv* env)
{
    return trimmed(
        text, tokens, env, [](std::string_view t, const std::vector<std::string>* l) { return lab::CsvTable::trimLeft(t, l); });
}

String* StringUtils_static_trimRight(ClassClosure*, String* text, ArrayObject* tokens, MethodEnv* env)
{
    return trimmed(
        text, tokens, env, [](std::string_view t, const std::vector<std::string>* l) { return lab::CsvTable::trimRight(t, l); });
}

double StringUtils_static_count(ClassClosure*, String* text, String* token, double start, double end, MethodEnv* env)
{
    // Script numbers become unsigned positions: negative numbers and NaN fail the comparison and
    // give 0, and fractions are cut, so -3 gives 0 and 2.9 gives 2. Converting a negative double
    // directly to size_t would be undefined.
    auto position = [](double p) { return p > 0 ? size_t(p) : size_t(0); };
    return double(lab::CsvTable::count(utf8(text, env), utf8(token, env), position(start), position(end)));
}

} // namespace pondrak::labblock

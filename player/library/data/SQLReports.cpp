// The SQL failure report: engine result codes to error numbers, and the SQLError scripts see.

#include "player/library/data/SQLReports.h"

#include "api/display/EventSystem.h"
#include "player/library/app/AppSupport.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"

#include <iterator>

namespace player {

int32_t sqlErrorIdForResult(int32_t code)
{
    // Index: the result code; 0 where the code has no number of its own.
    static constexpr int32_t kIds[] = { 0, 3115, 3116, 3117, 3118, 3119, 3120, 3121, 3122, 0, 3128, 3123, 0, 3124,
        3125, 3126, 3127, 3129, 3130, 3131, 3132, 3133, 3134, 3135, 3136, 3137, 3138 };
    if (code == 102)
        return 3143;
    if (code < 0 || code >= int32_t(std::size(kIds)) || kIds[code] == 0)
        return -1;
    return kIds[code];
}

pondrak::ScriptObject* newSQLError(PlayerAvmCore& core, const SQLFailure& failure)
{
    using pondrak::Atom;
    api::display::EventSystem& events = core.events();
    pondrak::Toplevel* toplevel = core.toplevel();
    // The operation is the value of the SQLErrorOperation constant the command name names.
    pondrak::ClassClosure* operations = events.apiClass(api::display::ApiClass::SQLErrorOperation);
    Atom operation = toplevel->getPublicProperty(operations->toAtom(), core.internStringLatin1(failure.name));
    auto* arrays = static_cast<pondrak::ArrayClass*>(toplevel->builtinClass(pondrak::BuiltinClassId::Array));
    pondrak::ArrayObject* arguments = arrays->newArray(uint32_t(failure.arguments.size()));
    for (const std::string& argument : failure.arguments)
        arguments->setUintProperty(arguments->get_length(), pondrak::playerlib::utf8(&core, argument)->toAtom());
    int32_t id = sqlErrorIdForResult(failure.code);
    Atom argv[7] = { pondrak::nullObjectAtom, operation, pondrak::playerlib::utf8(&core, failure.details)->toAtom(),
        core.getErrorMessage(id)->toAtom(), core.intToAtom(id), core.intToAtom(failure.detailId), arguments->toAtom() };
    return api::display::objectOfAtom(events.apiClass(api::display::ApiClass::SQLError)->construct(6, argv));
}

void throwSQLError(PlayerAvmCore& core, const SQLFailure& failure)
{
    core.throwAtom(newSQLError(core, failure)->toAtom());
}

} // namespace player

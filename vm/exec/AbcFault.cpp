#include "vm/exec/AbcFault.h"

namespace pondrak {

void raiseAbcFault(int32_t errorId, int64_t first, int64_t second)
{
    throw AbcFault { errorId, first, second, {}, {} };
}

void raiseAbcFaultNamed(int32_t errorId, std::string name, std::string otherName)
{
    throw AbcFault { errorId, 0, 0, std::move(name), std::move(otherName) };
}

} // namespace pondrak

#pragma once

#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Toplevel.h"

#include <cstdint>

namespace pondrak {

} // namespace pondrak

#include "vm/core/BuiltinClasses.h"

namespace pondrak {

} // namespace pondrak

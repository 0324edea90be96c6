#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"

namespace pondrak {

} // namespace pondrak

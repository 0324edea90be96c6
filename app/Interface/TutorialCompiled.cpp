// The welcome tutorial of a first launch.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

} // namespace pondrak::labblock

// The substance note panel and the formula board of reactions found.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

} // namespace pondrak::labblock

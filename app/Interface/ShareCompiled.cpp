// Sharing the lab report as a picture or by mail, and naming a mixture.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

} // namespace pondrak::labblock

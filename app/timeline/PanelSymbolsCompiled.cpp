// The remaining timeline symbols (sounder, backdrop, hints) and the panel and part symbols.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

} // namespace pondrak::labblock

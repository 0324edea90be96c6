// The settings panel and its controls: the sliding toggle switch and the number slider.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

} // namespace pondrak::labblock

// The effect clips of the main movie: smoke, sparks, bursts, precipitates, mist, glows, tool dots
// and bubbles, each giving itself a random look on its first frame.

#include "app/Interface/BenchSupport.h"

namespace pondrak::labblock {

} // namespace pondrak::labblock

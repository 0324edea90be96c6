#include "player/core/ComponentFactory.h"

#include "movie/CorePlayerSupport.h"

namespace player {

std::unique_ptr<movie::ApiVersionProbe> ComponentFactory::createApiVersionProbe()
{
    return std::unique_ptr<movie::ApiVersionProbe>(movie::ApiVersionProbe::create());
}

} // namespace player

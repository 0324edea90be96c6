/*
 * Translates a filter list's kind into the script class's number, by table except for shaders, and
 * answers it for a filter object.
 */
#include "api/display/BitmapFilterObject.h"

#include <iterator>

namespace api::display {

ScriptFilterKind scriptFilterKind(glimt::render::FilterKind listKind)
{
    // Indexed by the list's byte.
    static constexpr ScriptFilterKind kinds[] = {
        ScriptFilterKind::DropShadow,
        ScriptFilterKind::Blur,
        ScriptFilterKind::Glow,
        ScriptFilterKind::Bevel,
        ScriptFilterKind::GradientGlow,
        ScriptFilterKind::Convolution,
        ScriptFilterKind::ColorMatrix,
        ScriptFilterKind::GradientBevel,
        ScriptFilterKind::DisplacementMap,
    };
    // Breaks the build if the table's length stops matching the list's numbering.
    static_assert(std::size(kinds) == size_t(glimt::render::FilterKind::DisplacementMap) + 1, "one per list byte");
    // Handled apart because the table ends at DisplacementMap.
    if (listKind == glimt::render::FilterKind::Shader)
        return ScriptFilterKind::Shader;
    return kinds[size_t(listKind)];
}

int32_t BitmapFilterObject::getFilterKind() const
{
    const glimt::render::BitmapFilterImpl* filter = getFilter();
    // An object without an engine filter answers -1.
    return filter ? int32_t(scriptFilterKind(filter->movieType())) : -1;
}

} // namespace api::display

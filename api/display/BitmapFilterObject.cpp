#include "api/display/BitmapFilterObject.h"

#include "vm/core/Traits.h"
#include "vm/library/NativeClassFactory.h"

#include <iterator>
#include <new>

namespace api::display {

namespace {

pondrak::ScriptObject* createBitmapFilterProc(pondrak::ClassClosure* cls)
{
    pondrak::Traits* traits = cls->instanceTraits();
    void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(BitmapFilterObject));
    return new (memory) BitmapFilterObject(traits, cls->prototypePtr());
}

} // namespace

pondrak::ClassClosure* BitmapFilterClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made
        = new (allocClassObject(cvtable, sizeof(BitmapFilterClass))) BitmapFilterClass(cvtable, createBitmapFilterProc);
    made->createVanillaPrototype();
    return made;
}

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
    static_assert(std::size(kinds) == size_t(glimt::render::FilterKind::DisplacementMap) + 1, "one per list byte");
    if (listKind == glimt::render::FilterKind::Shader)
        return ScriptFilterKind::Shader;
    return kinds[size_t(listKind)];
}

size_t BitmapFilterObject::bytesUsed() const
{
    return pondrak::PlainObject::bytesUsed() + m_record.kernel.capacity() * sizeof(float)
        + m_record.gradientColours.capacity() * sizeof(uint32_t) + m_record.ratios.capacity();
}

} // namespace api::display

#pragma once

#include "render/software/BitmapFilterImpl.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <new>
#include <utility>

namespace api::display {

// The kind numbers of the script filter classes. They differ from the filter list's bytes
// (glimt::render::FilterKind) for the two gradient filters: a GradientBevelFilter is 4 and a
// GradientGlowFilter 7 here, where a list's byte 4 is a gradient glow and 7 a gradient bevel.
enum class ScriptFilterKind : int32_t {
    DropShadow = 0,
    Blur = 1,
    Glow = 2,
    Bevel = 3,
    GradientBevel = 4,
    Convolution = 5,
    ColorMatrix = 6,
    GradientGlow = 7,
    DisplacementMap = 8,
    Shader = 10,
};

// The script class's number of a filter the list's byte names.
ScriptFilterKind scriptFilterKind(glimt::render::FilterKind listKind);

// The native half of a script filter: each filter class's objects embed their own engine
// filter, which the accessors convert, clamp and store into; a plain BitmapFilter has none.
// Busy keeps a matrix conversion that runs script code from re-entering the matrix setters.
class BitmapFilterObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    virtual glimt::render::BitmapFilterImpl* getFilter() { return nullptr; }
    const glimt::render::BitmapFilterImpl* getFilter() const
    {
        return const_cast<BitmapFilterObject*>(this)->getFilter();
    }
    // The number of the filter's script class (the gradient filters answer by their bevel
    // flag); -1 for a plain BitmapFilter.
    int32_t getFilterKind() const;
    bool busy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }

private:
    bool m_busy { false };
};

// What a filter holds beyond its own object: a convolution's matrix.
inline size_t heapBytesOf(const glimt::render::BitmapFilterImpl&)
{
    return 0;
}

inline size_t heapBytesOf(const glimt::render::ConvolutionFilterImpl& filter)
{
    return filter.settings().matrix.capacity() * sizeof(float);
}

// A script filter object holding a Filter.
template <class Filter>
class FilterObjectOf : public BitmapFilterObject {
public:
    template <class... Arguments>
    FilterObjectOf(pondrak::Traits* traits, pondrak::ScriptObject* prototype, Arguments&&... arguments)
        : BitmapFilterObject(traits, prototype)
        , m_filter(std::forward<Arguments>(arguments)...)
    {
    }
    Filter* getFilter() override { return &m_filter; }
    Filter& filter() { return m_filter; }
    size_t bytesUsed() const override { return BitmapFilterObject::bytesUsed() + heapBytesOf(m_filter); }

private:
    Filter m_filter;
};

class DropShadowFilterObject final : public FilterObjectOf<glimt::render::DropShadowFilterImpl> {
public:
    using FilterObjectOf::FilterObjectOf;
};

class BlurFilterObject final : public FilterObjectOf<glimt::render::BlurFilterImpl> {
public:
    using FilterObjectOf::FilterObjectOf;
};

class GlowFilterObject final : public FilterObjectOf<glimt::render::GlowFilterImpl> {
public:
    using FilterObjectOf::FilterObjectOf;
};

class BevelFilterObject final : public FilterObjectOf<glimt::render::BevelFilterImpl> {
public:
    using FilterObjectOf::FilterObjectOf;
};

class GradientBevelFilterObject final : public FilterObjectOf<glimt::render::GradientFilterImpl> {
public:
    GradientBevelFilterObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
        : FilterObjectOf(traits, prototype, true)
    {
    }
};

class GradientGlowFilterObject final : public FilterObjectOf<glimt::render::GradientFilterImpl> {
public:
    GradientGlowFilterObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
        : FilterObjectOf(traits, prototype, false)
    {
    }
};

class ConvolutionFilterObject final : public FilterObjectOf<glimt::render::ConvolutionFilterImpl> {
public:
    using FilterObjectOf::FilterObjectOf;
};

class ColorMatrixFilterObject final : public FilterObjectOf<glimt::render::ColorMatrixFilterImpl> {
public:
    using FilterObjectOf::FilterObjectOf;
};

class DisplacementMapFilterObject final : public FilterObjectOf<glimt::render::DisplacementMapFilterImpl> {
public:
    using FilterObjectOf::FilterObjectOf;
};

class ShaderFilterObject final : public FilterObjectOf<glimt::render::ShaderFilterImpl> {
public:
    using FilterObjectOf::FilterObjectOf;
};

// The class object of a filter class, whose instances are Instance objects.
template <class Self, class Instance>
class FilterClassOf : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable)
    {
        pondrak::ClassClosure* made = new (allocClassObject(cvtable, sizeof(Self))) Self(cvtable, createInstance);
        made->createVanillaPrototype();
        return made;
    }

private:
    static pondrak::ScriptObject* createInstance(pondrak::ClassClosure* cls)
    {
        pondrak::Traits* traits = cls->instanceTraits();
        void* memory = pondrak::ScriptObject::allocInstance(grumel::collectorOf(cls), traits, sizeof(Instance));
        return new (memory) Instance(traits, cls->prototypePtr());
    }
};

class BitmapFilterClass final : public FilterClassOf<BitmapFilterClass, BitmapFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};

class DropShadowFilterClass final : public FilterClassOf<DropShadowFilterClass, DropShadowFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};

class BlurFilterClass final : public FilterClassOf<BlurFilterClass, BlurFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};

class GlowFilterClass final : public FilterClassOf<GlowFilterClass, GlowFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};

class BevelFilterClass final : public FilterClassOf<BevelFilterClass, BevelFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};

class GradientBevelFilterClass final : public FilterClassOf<GradientBevelFilterClass, GradientBevelFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};

class GradientGlowFilterClass final : public FilterClassOf<GradientGlowFilterClass, GradientGlowFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};

class ConvolutionFilterClass final : public FilterClassOf<ConvolutionFilterClass, ConvolutionFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};

class ColorMatrixFilterClass final : public FilterClassOf<ColorMatrixFilterClass, ColorMatrixFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};

class DisplacementMapFilterClass final
    : public FilterClassOf<DisplacementMapFilterClass, DisplacementMapFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};

class ShaderFilterClass final : public FilterClassOf<ShaderFilterClass, ShaderFilterObject> {
public:
    using FilterClassOf::FilterClassOf;
};

} // namespace api::display

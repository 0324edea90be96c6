#include "text/fonts/scaler/TrueTypeHinter.h"

namespace fontengine {

TrueTypeHinter* TrueTypeHinter::create(EngineAllocator* allocator, SfntFont* font, TrueTypeGlyphLoader& loader)
{
    auto* hinter = engineNew<TrueTypeHinter>(allocator);
    if (!hinter)
        return nullptr;
    hinter->m_allocator = allocator;
    hinter->m_font = font;
    hinter->m_loader = &loader;
    return hinter;
}

void TrueTypeHinter::destroy() { engineDelete(m_allocator, this); }

void TrueTypeHinter::setSize(Fixed16_16, Fixed16_16) { }

int32_t TrueTypeHinter::prepare() { return m_disabled ? -1 : 0; }

int32_t TrueTypeHinter::runGlyphProgram(TTZone&, const uint8_t*, uint32_t, bool) { return 0; }

} // namespace fontengine

#pragma once

// Readers over the per-glyph tables: horizontal and vertical metrics, vertical origins, glyph
// locations and TrueType bounding boxes, device widths and pair kerning.

#include "text/fonts/engine/FontSource.h"

namespace fontengine {

struct MetricsReader {
    EngineAllocator* allocator;
    TableStream* stream;
    uint32_t longMetricCount;
    uint32_t lastAdvance;
};

MetricsReader* metricsReaderCreate(EngineAllocator* allocator, EngineStatus* status, TableStream* stream, uint32_t longMetricCount);
void metricsReaderRelease(MetricsReader* reader);
uint32_t metricsAdvance(EngineStatus* status, MetricsReader* reader, uint32_t glyph);
int32_t metricsSideBearing(EngineStatus* status, MetricsReader* reader, uint32_t glyph);

int32_t vorgOrigin(TableStream* vorg, EngineStatus* status, uint32_t glyph);

struct GlyphLocationReader {
    EngineAllocator* allocator;
    TableStream* glyf;
    TableStream* loca;
};

GlyphLocationReader* glyphLocationReaderCreate(EngineAllocator* allocator, EngineStatus* status, TableStream* loca, TableStream* glyf);
void glyphLocationReaderRelease(GlyphLocationReader* reader);
void glyphLocation(EngineStatus* status, GlyphLocationReader* reader, bool longFormat, uint32_t glyph, uint32_t* offset, uint32_t* length);
void glyphBoundingBox(EngineStatus* status, GlyphLocationReader* reader, bool longFormat, uint32_t glyph, int32_t* xMin,
    int32_t* yMin, int32_t* xMax, int32_t* yMax);

// Width in whole pixels from hdmx, -1 when the table has none for the size.
int32_t hdmxWidth(TableStream* hdmx, uint32_t glyph, uint32_t pixelsPerEm);

struct KernSubtable {
    int32_t format;
    uint32_t offset;
    uint32_t dataOffset; // 0: not used
    int32_t lastPairIndex;
};

struct KernReader {
    EngineAllocator* allocator;
    TableStream* stream;
    int32_t subtableCount;
    KernSubtable* subtables;
};

KernReader* kernReaderCreate(EngineAllocator* allocator, EngineStatus* status, TableStream* kern);
void kernReaderRelease(KernReader* reader);
void kernPairValue(KernReader* reader, EngineStatus* status, uint32_t left, uint32_t right, int32_t* x, int32_t* y);

} // namespace fontengine

// Static text's glyph runs: any bytes as a movie, played, then the static texts of its root read
// through a snapshot (whole text with and without line ends, a search for a few bytes of the
// input, selections, the nearest glyph to points and the run information of ranges), each
// text's glyphs walked and hit-tested on their own, and the selections drawn into a small
// canvas. Nothing a text or font record holds may crash the player or read past the movie.
#include "legacy/runtime/TextSnapshot.h"
#include "movie/display/DisplayList.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/SObject.h"
#include "movie/display/StaticTextGlyphs.h"
#include "movie/display/StaticTextSnapshot.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads every static text child of the node as the glyph walk, the text and the hit test do.
void walkTexts(movie::SObject& node, uint8_t control)
{
    for (movie::SObject* child = node.firstChild(); child; child = child->nextSibling()) {
        uint32_t glyphs = 0;
        movie::forEachStaticTextGlyph(*child, nullptr, [&](const movie::StaticTextGlyph&) { return ++glyphs < 4096; });
        std::u16string text;
        movie::staticTextOf(*child, 0, glyphs, control & 8 ? u"\n" : nullptr, text);
        movie::setStaticTextSelected(*child, int32_t(glyphs), control & 1, int32_t(glyphs) - 1, true);
        movie::isStaticTextSelected(*child, 0, int32_t(glyphs));
        int32_t best = -1;
        int64_t distance = INT64_MAX;
        movie::hitTestStaticText(*child, control * 37, control * 11, 0, &best, &distance);
        std::vector<legacy::TextRunInfo> runs;
        movie::staticTextRunInfo(*child, 0, glyphs, runs);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t control = data[size - 1];
    // The texts are drawn once, small and without sub-samples, after the reads: drawing whole
    // movies is the render target's work.
    movie::HeadlessMoviePlayer::Options options;
    options.antialiasFactor = 1;
    options.maxSide = 32;
    movie::HeadlessMoviePlayer player(options);
    if (!player.load(std::vector<uint8_t>(data, data + size - 1)))
        return 0;
    int32_t frames = player.frameCount() < 4 ? player.frameCount() : 4;
    for (int32_t frame = 0; frame < frames || frame < 1; frame++)
        player.advance();
    movie::ScriptPlayer* movie = player.movie();
    movie::SObject* root = movie ? movie::asSObject(movie->rootObject()) : nullptr;
    if (!root)
        return 0;
    walkTexts(*root, control);
    auto lookup = control & 2 ? movie::SnapshotLookup::ByDepth : movie::SnapshotLookup::ByName;
    std::unique_ptr<movie::StaticTextSnapshot> snapshot = movie::StaticTextSnapshot::create(*root, nullptr, lookup);
    if (!snapshot)
        return 0;
    int32_t count = snapshot->charCount();
    snapshot->text(0, count, control & 4);
    snapshot->text(count / 2, count + 5, !(control & 4));
    // A few bytes of the input as the text to find, so that the search sometimes succeeds.
    std::u16string needle;
    for (size_t i = 0; i < 4 && i < size; ++i)
        needle.push_back(char16_t(data[(size_t(control) + i) % size]));
    snapshot->findText(control % (count + 1), needle, control & 16);
    snapshot->setSelected(count / 3, count, true);
    snapshot->isSelected(0, count);
    snapshot->selectedText(control & 32);
    snapshot->setSelectColor(0xFF00FF00u * control);
    snapshot->hitTestTextNearPos(control * 50.0, control * 3.0, control & 64 ? 1e9 : 10);
    std::vector<legacy::TextRunInfo> runs;
    snapshot->textRunInfo(-1, count, &runs);
    player.render();
    return 0;
}

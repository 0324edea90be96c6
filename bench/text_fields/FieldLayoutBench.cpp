// A page of 10,000 characters of styled text (paragraphs of words, some bold, some italic,
// some larger) laid out 800 pixels wide in DejaVu Sans 12 and drawn: by a text field from HTML
// through the machine's fonts, and by pango-view from the same page in its markup.
//
// pango-view is a separate program whose start (fontconfig, cairo) costs far more than one
// page, so its figure is the CPU time its --runs option adds per extra layout and drawing of
// the page: a run with 11 passes less a run with one, divided by ten.

#include "text/fields/RichEdit.h"
#include "text/fields/TextDevice.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace textfields;

constexpr int32_t kPageCharacters = 10000;
constexpr int32_t kWidthPixels = 800;
constexpr int32_t kCanvasHeight = 4000;

// The same page in both forms: HTML for the field, markup for pango-view. Words come from a
// fixed generator; every seventh word is bold, every eleventh italic, every thirteenth at 18
// pixels; a paragraph ends after about 400 characters.
struct Page {
    std::string html;
    std::string markup;
    int32_t characters { 0 };

    Page()
    {
        uint32_t seed = 7;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFF;
        };
        std::string paragraphHtml;
        std::string paragraphMarkup;
        int32_t paragraphLength = 0;
        int word = 0;
        html = "<font face=\"DejaVu Sans\" size=\"12\">";
        while (true) {
            std::string text;
            int length = 2 + next() % 8;
            for (int i = 0; i < length; ++i)
                text += static_cast<char>('a' + next() % 26);
            // A word, its space, and room for the paragraph's end must fit the page.
            if (characters + length + 2 > kPageCharacters)
                break;
            ++word;
            std::string htmlWord = text;
            std::string markupWord = text;
            if (word % 13 == 0) {
                htmlWord = "<font size=\"18\">" + htmlWord + "</font>";
                markupWord = "<span size=\"18pt\">" + markupWord + "</span>";
            }
            if (word % 11 == 0) {
                htmlWord = "<i>" + htmlWord + "</i>";
                markupWord = "<i>" + markupWord + "</i>";
            }
            if (word % 7 == 0) {
                htmlWord = "<b>" + htmlWord + "</b>";
                markupWord = "<b>" + markupWord + "</b>";
            }
            paragraphHtml += htmlWord + " ";
            paragraphMarkup += markupWord + " ";
            paragraphLength += length + 1;
            characters += length + 1;
            if (paragraphLength > 400) {
                endParagraph(paragraphHtml, paragraphMarkup);
                paragraphLength = 0;
            }
        }
        // Spaces pad the last paragraph to the page's length.
        while (characters < kPageCharacters - 1) {
            paragraphHtml += ' ';
            paragraphMarkup += ' ';
            ++characters;
        }
        endParagraph(paragraphHtml, paragraphMarkup);
        html += "</font>";
    }

    void endParagraph(std::string& paragraphHtml, std::string& paragraphMarkup)
    {
        html += "<p>" + paragraphHtml + "</p>";
        markup += paragraphMarkup + "\n";
        paragraphHtml.clear();
        paragraphMarkup.clear();
        ++characters;
    }
};

const Page& page()
{
    static const Page made;
    return made;
}

// Twips of the field's owner to pixels.
class PixelHost final : public RichEditHost {
public:
    int contentVersion() const override { return 10; }
    foundation::MATRIX ownerToDevice() const override
    {
        foundation::MATRIX m;
        m.setScaleFloat(0.05f, 0.05f);
        return m;
    }
};

void FieldLayoutAndDraw(benchmark::State& state)
{
    if (!DeviceFonts::instance().findExact("DejaVu Sans", false, false)) {
        state.SkipWithError("DejaVu Sans is not installed (fonts-dejavu-core)");
        return;
    }
    PixelHost host;
    std::vector<uint32_t> pixels(size_t(kWidthPixels) * kCanvasHeight);
    TextCanvas canvas { pixels.data(), kWidthPixels, kCanvasHeight, kWidthPixels, 0, 0 };
    int32_t lines = 0;
    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
        auto owned = std::make_unique<TextDevice>();
        TextDevice* device = owned.get();
        RichEdit field(std::move(owned), &host, nullptr, 0, { 0, kWidthPixels * 20, 0, kCanvasHeight * 20 });
        field.setFlags(kMultiline | kWordWrap | kHtml);
        field.updateDeviceMatrix();
        field.setText(page().html, true);
        device->attachCanvas(&canvas);
        field.draw(nullptr);
        lines = field.lineCount();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["lines"] = lines;
    state.counters["characters"] = page().characters;
}

// The CPU time (user and system) of one pango-view run over the markup file, in seconds, or a
// negative value when it could not run.
double pangoViewSeconds(const std::string& file, int runs)
{
    std::string runsText = std::to_string(runs);
    std::string output = file + ".png";
    const char* argv[] = { "pango-view", "--markup", "--pixels", "--font=DejaVu Sans 12", "--width=800", "--wrap=word",
        "-q", "-o", output.c_str(), "--runs", runsText.c_str(), file.c_str(), nullptr };
    pid_t pid = 0;
    if (posix_spawnp(&pid, "pango-view", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void PangoViewLayoutAndDraw(benchmark::State& state)
{
    char name[] = "/tmp/glimt-bench-page-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string& markup = page().markup;
    bool written = write(fd, markup.data(), markup.size()) == ssize_t(markup.size());
    close(fd);
    std::string file = name;
    for (auto _ : state) {
        double one = written ? pangoViewSeconds(file, 1) : -1;
        double eleven = written ? pangoViewSeconds(file, 11) : -1;
        if (one < 0 || eleven < 0) {
            state.SkipWithError("pango-view did not run (pango1.0-tools)");
            break;
        }
        state.SetIterationTime(std::max(eleven - one, 0.0) / 10);
    }
    unlink(file.c_str());
    unlink((file + ".png").c_str());
    state.counters["characters"] = page().characters;
}

// Typing into a field of many lines: each character goes in at the caret in the middle of the
// text (a hundred a pass, the field growing by as many), which asks where the caret's line is
// and lays the paragraph out again. The lines come
// from a fixed-advance measure, so the time is the field's own bookkeeping.
class FixedAdvanceDevice final : public EDevice {
public:
    void setFormat(const ECharFormat&, int) override { }
    FontMetrics metrics() override { return { 10, 2, 6 }; }
    double measureRun(const uint16_t*, int32_t count, uint16_t, double) override { return 6.0 * count; }
};

std::string manyLines(int32_t lineCount)
{
    std::string text;
    for (int32_t i = 0; i < lineCount; ++i)
        text += "a line of text\r";
    return text;
}

// Setting the plain text of a field of many lines, which goes in as one insertion and is then
// split at its line ends and laid out.
void SettingTextOfManyLines(benchmark::State& state)
{
    PixelHost host;
    // Two texts in turn: setting the text a field already has changes nothing.
    std::string texts[2] = { manyLines(static_cast<int32_t>(state.range(0))), manyLines(static_cast<int32_t>(state.range(0))) + "x" };
    RichEdit field(std::make_unique<FixedAdvanceDevice>(), &host, nullptr, 0, { 0, kWidthPixels * 20, 0, kCanvasHeight * 20 });
    field.setFlags(kMultiline | kWordWrap);
    field.updateDeviceMatrix();
    int turn = 0;
    for (auto _ : state) {
        field.setText(texts[turn ^= 1], false);
        benchmark::DoNotOptimize(field.lineCount());
    }
    state.counters["lines"] = static_cast<double>(state.range(0));
}

void TypingIntoManyLines(benchmark::State& state)
{
    PixelHost host;
    int32_t lineCount = static_cast<int32_t>(state.range(0));
    std::string text = manyLines(lineCount);
    RichEdit field(std::make_unique<FixedAdvanceDevice>(), &host, nullptr, 0, { 0, kWidthPixels * 20, 0, kCanvasHeight * 20 });
    field.setFlags(kMultiline | kWordWrap);
    field.updateDeviceMatrix();
    field.setText(text, false);
    int64_t middle = static_cast<int64_t>(text.size() / 2);
    const uint16_t typed[] = { 'x' };
    for (auto _ : state) {
        field.setSelection(middle, middle);
        for (int i = 0; i < 100; ++i)
            field.insertText(typed, 1, true);
    }
    state.counters["lines"] = lineCount;
    state.SetItemsProcessed(state.iterations() * 100);
}

// One character typed into the middle of the wrapped page and taken out again, each edit followed
// by drawing the view (800 by 600 pixels): the field lays out the paragraph it changed and draws
// its visible lines; Pango, given the edited markup, lays the page out again and draws the same
// view. Items are edits.
constexpr int32_t kViewHeight = 600;

void TypingIntoAWrappedPage(benchmark::State& state)
{
    if (!DeviceFonts::instance().findExact("DejaVu Sans", false, false)) {
        state.SkipWithError("DejaVu Sans is not installed (fonts-dejavu-core)");
        return;
    }
    PixelHost host;
    std::vector<uint32_t> pixels(size_t(kWidthPixels) * kViewHeight);
    TextCanvas canvas { pixels.data(), kWidthPixels, kViewHeight, kWidthPixels, 0, 0 };
    auto owned = std::make_unique<TextDevice>();
    TextDevice* device = owned.get();
    RichEdit field(std::move(owned), &host, nullptr, 0, { 0, kWidthPixels * 20, 0, kViewHeight * 20 });
    field.setFlags(kMultiline | kWordWrap | kHtml);
    field.updateDeviceMatrix();
    field.setText(page().html, true);
    device->attachCanvas(&canvas);
    int64_t middle = field.textLength() / 2;
    const uint16_t typed[] = { 'x' };
    auto redraw = [&] {
        std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
        field.draw(nullptr);
        benchmark::DoNotOptimize(pixels.data());
    };
    for (auto _ : state) {
        field.setSelection(middle, middle);
        field.insertText(typed, 1, true);
        redraw();
        field.deleteBackward();
        redraw();
    }
    device->attachCanvas(nullptr);
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["characters"] = double(field.textLength());
}

// The page's markup with a character inserted at the first place outside a tag from the middle
// on.
std::string markupWithCharacter(const std::string& markup)
{
    size_t at = 0;
    bool inTag = false;
    for (size_t i = 0; i < markup.size(); ++i) {
        if (markup[i] == '<')
            inTag = true;
        else if (markup[i] == '>')
            inTag = false;
        else if (!inTag && i >= markup.size() / 2) {
            at = i;
            break;
        }
    }
    return markup.substr(0, at) + "x" + markup.substr(at);
}

void PangoTypingIntoAWrappedPage(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidthPixels, kViewHeight);
    cairo_t* cairo = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cairo);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 12px");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, kWidthPixels * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    const std::string texts[2] = { markupWithCharacter(page().markup), page().markup };
    auto editAndDraw = [&](const std::string& text) {
        pango_layout_set_markup(layout, text.data(), int(text.size()));
        cairo_set_source_rgb(cairo, 1, 1, 1);
        cairo_paint(cairo);
        cairo_set_source_rgb(cairo, 0, 0, 0);
        cairo_move_to(cairo, 0, 0);
        pango_cairo_show_layout(cairo, layout);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    };
    for (auto _ : state) {
        editAndDraw(texts[0]);
        editAndDraw(texts[1]);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["characters"] = double(page().characters);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
}

} // namespace

BENCHMARK(TypingIntoAWrappedPage)->Unit(benchmark::kMillisecond);
BENCHMARK(PangoTypingIntoAWrappedPage)->Unit(benchmark::kMillisecond);
BENCHMARK(FieldLayoutAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(SettingTextOfManyLines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(TypingIntoManyLines)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(PangoViewLayoutAndDraw)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

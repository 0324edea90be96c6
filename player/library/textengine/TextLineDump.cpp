// The XML debug dump of text lines: each line's metrics, the glyphs on it and its clusters, read
// back by replaying the line's glyph program.

#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "movie/OutlineFont.h"
#include "player/library/textengine/TextEngineSupport.h"
#include "player/library/textengine/TextLineContent.h"
#include "text/fonts/engine/NameTable.h"
#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/layout/LineOutput.h"
#include "text/fonts/system/FontEngineHost.h"
#include "vm/core/String.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pondrak::playerlib {

using fontengine::Fixed21_11;
using player::TextBlockObject;
using player::TextLineObject;

namespace {

// Attribute values are escaped: a font's family name may hold any character.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// The printed rotation of a code: quarter turns counter-clockwise as degrees clockwise.
int32_t degreesOf(uint32_t code)
{
    static const int32_t kDegrees[] = { 0, 270, 180, 90 };
    return kDegrees[code & 3];
}

struct LastFamilyName : fontengine::FamilyNameVisitor {
    std::string name;
    bool bold { false };
    bool italic { false };
};

int32_t keepFamilyName(fontengine::FamilyNameVisitor* self, const uint16_t* text, uint32_t length, int32_t bold, int32_t italic)
{
    auto* last = static_cast<LastFamilyName*>(self);
    last->name.clear();
    for (uint32_t i = 0; i < length; ++i) {
        uint16_t u = text[i];
        if (u < 0x80) {
            last->name += char(u);
        } else if (u < 0x800) {
            last->name += char(0xC0 | (u >> 6));
            last->name += char(0x80 | (u & 0x3F));
        } else {
            last->name += char(0xE0 | (u >> 12));
            last->name += char(0x80 | ((u >> 6) & 0x3F));
            last->name += char(0x80 | (u & 0x3F));
        }
    }
    if (last->name.size() > 99)
        last->name.resize(99);
    last->bold = bold != 0;
    last->italic = italic != 0;
    return 1;
}

class TextLineDumper : public fontengine::GlyphSink {
public:
    TextLineDumper(std::string& out, MethodEnv* env)
        : fontengine::GlyphSink {}
        , m_out(out)
        , m_env(env)
    {
    }

    void writeLine(TextLineObject* line, Fixed21_11 ascent, Fixed21_11 descent, uint32_t rotation)
    {
        m_line = line;
        m_graphicCount = 0;
        m_rotation = rotation;
        m_originX = m_originY = 0;
        writeIndented("<line");
        writeFixed("ascent", ascent);
        writeFixed("descent", descent);
        writeInteger("rotation", degreesOf(rotation));
        m_out += ">\n";
        ++m_indent;
        writeIndented("<elements>\n");
        ++m_indent;
        glyph = writeGlyph;
        graphic = writeGraphic;
        groupBegin = beginRun;
        groupEnd = endRun;
        if (line->program)
            fontengine::runGlyphProgram(line->program, this);
        glyph = nullptr;
        graphic = nullptr;
        groupBegin = nullptr;
        groupEnd = nullptr;
        --m_indent;
        writeIndented("</elements>\n");
        writeIndented("<clusters>\n");
        ++m_indent;
        atom = writeCluster;
        if (line->program)
            fontengine::runGlyphProgram(line->program, this);
        atom = nullptr;
        --m_indent;
        writeIndented("</clusters>\n");
        --m_indent;
        writeIndented("</line>\n");
    }

    void setIndent(int32_t indent) { m_indent = indent; }

private:
    static TextLineDumper* self(fontengine::GlyphSink* sink) { return static_cast<TextLineDumper*>(sink); }

    void writeIndented(const char* text)
    {
        m_out.append(size_t(m_indent) * 2, ' ');
        m_out += text;
    }
    void writeInteger(const char* name, int32_t value)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), " %s='%" PRId32 "'", name, value);
        m_out += buffer;
    }
    // The 11 fraction bits written exactly: 11 decimal digits.
    void writeFixed(const char* name, Fixed21_11 value)
    {
        int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
        int64_t fraction = (magnitude & 2047) * 100000000000LL / 2048;
        char buffer[96];
        std::snprintf(buffer, sizeof(buffer), " %s='%s%" PRId64 ".%011" PRId64 "'", name, value < 0 ? "-" : "", magnitude >> 11, fraction);
        m_out += buffer;
    }
    void writeFlag(const char* name, bool value)
    {
        m_out += std::string(" ") + name + "='" + (value ? 'y' : 'n') + "'";
    }
    void writeColor(const char* name, uint32_t color)
    {
        char buffer[48];
        std::snprintf(buffer, sizeof(buffer), " %s='#%08" PRIX32 "'", name, color);
        m_out += buffer;
    }
    void writeFontAttributes(fontengine::SfntFont* font)
    {
        if (font && fontengine::sfntIsDeviceFont(font)) {
            LastFamilyName last;
            last.visit = keepFamilyName;
            fontengine::EngineStatus status = 0;
            fontengine::sfntEnumerateFamilyNames(&status, font, &last);
            if (status)
                last = LastFamilyName {};
            writeFlag("isEmbedded", false);
            m_out += " fontName='" + escaped(last.name) + "'";
            writeFlag("isBold", last.bold);
            writeFlag("isItalic", last.italic);
            return;
        }
        // A font of the movie carries the name and style the movie gave it; the built-in
        // missing-glyph font has no name of its own.
        writeFlag("isEmbedded", true);
        if (const movie::OutlineFont* embedded = m_line ? embeddedFontOf(m_line->embeddedFonts, font) : nullptr) {
            m_out += " fontName='" + escaped(embedded->name.empty() ? std::string("Builtin-Notdef") : embedded->name) + "'";
            writeFlag("isBold", embedded->style & 1);
            writeFlag("isItalic", embedded->style & 2);
            return;
        }
        fontengine::EngineStatus status = 0;
        fontengine::FontEngineHost* host = fontengine::FontEngineHost::existing();
        bool notdef = font && host && host->notdefFont(&status) == font;
        m_out += std::string(" fontName='") + (notdef ? "Builtin-Notdef" : "") + "'";
        writeFlag("isBold", false);
        writeFlag("isItalic", false);
    }
    // The index among the line's children of the holder of the line's graphic number k (the
    // program shows them in the order the line lists them); -1 when it is not a child.
    int32_t childIndexOfGraphic(uint32_t k) const
    {
        ObjectVectorObject* graphics = m_line ? m_line->graphics.get() : nullptr;
        if (!graphics || k >= graphics->get_length())
            return -1;
        auto* element = dynamic_cast<player::GraphicElementObject*>(api::display::objectOfAtom(graphics->getUintProperty(k)));
        ScriptObject* holder = element ? element->holder.get() : nullptr;
        if (!holder)
            return -1;
        api::display::DisplayTree tree(eventsOf(m_env));
        int32_t count = tree.numChildren(m_line);
        for (int32_t i = 0; i < count; ++i) {
            if (tree.childAt(m_line, i) == holder)
                return i;
        }
        return -1;
    }
    void transformPoint(Fixed21_11 x, Fixed21_11 y, Fixed21_11* outX, Fixed21_11* outY) const
    {
        player::rotatePointForLine(m_rotation, x, y, m_originX, m_originY, outX, outY);
    }

    // Text items carry their colour word where the engine keeps a client's element.
    static void writeGlyph(fontengine::GlyphSink* sink, fontengine::SfntFont* font, int32_t glyph, Fixed21_11 size,
        const void* element, Fixed21_11 x, Fixed21_11 y, uint32_t rotation)
    {
        TextLineDumper* dumper = self(sink);
        Fixed21_11 mappedX, mappedY;
        dumper->transformPoint(x, y, &mappedX, &mappedY);
        dumper->writeIndented("<glyph");
        dumper->writeFontAttributes(font);
        dumper->writeInteger("gid", glyph);
        dumper->writeFixed("pointSize", size);
        dumper->writeFixed("x", mappedX);
        dumper->writeFixed("y", -mappedY);
        dumper->writeInteger("rotation", degreesOf(dumper->m_rotation + rotation));
        dumper->writeColor("color", uint32_t(reinterpret_cast<uintptr_t>(element)));
        dumper->m_out += "/>\n";
    }
    static void writeGraphic(fontengine::GlyphSink* sink, uint32_t, const void*, Fixed21_11 x, Fixed21_11 y, uint32_t rotation)
    {
        TextLineDumper* dumper = self(sink);
        Fixed21_11 mappedX, mappedY;
        dumper->transformPoint(x, y, &mappedX, &mappedY);
        dumper->writeIndented("<graphic");
        dumper->writeInteger("child", dumper->childIndexOfGraphic(dumper->m_graphicCount++));
        dumper->writeFixed("x", mappedX);
        dumper->writeFixed("y", -mappedY);
        dumper->writeInteger("rotation", degreesOf(dumper->m_rotation + rotation));
        dumper->m_out += "/>\n";
    }
    static Fixed21_11 beginRun(fontengine::GlyphSink* sink, int32_t, Fixed21_11 x, Fixed21_11 y, uint32_t rotation, int32_t ascent,
        int32_t descent)
    {
        TextLineDumper* dumper = self(sink);
        Fixed21_11 mappedX, mappedY;
        dumper->transformPoint(x, y, &mappedX, &mappedY);
        dumper->writeIndented("<embeddedRun");
        dumper->writeFixed("x", mappedX);
        dumper->writeFixed("y", -mappedY);
        dumper->m_out += ">\n";
        ++dumper->m_indent;
        dumper->m_savedRotation = dumper->m_rotation;
        dumper->m_savedX = dumper->m_originX;
        dumper->m_savedY = dumper->m_originY;
        dumper->m_rotation = (dumper->m_rotation + rotation) & 3;
        dumper->m_originX = mappedX;
        dumper->m_originY = mappedY;
        dumper->writeIndented("<line");
        dumper->writeFixed("ascent", ascent);
        dumper->writeFixed("descent", -descent);
        dumper->writeInteger("rotation", degreesOf(dumper->m_rotation));
        dumper->m_out += ">\n";
        ++dumper->m_indent;
        dumper->writeIndented("<elements>\n");
        ++dumper->m_indent;
        return 0;
    }
    static void endRun(fontengine::GlyphSink* sink, int32_t)
    {
        TextLineDumper* dumper = self(sink);
        --dumper->m_indent;
        dumper->writeIndented("</elements>\n");
        --dumper->m_indent;
        dumper->writeIndented("</line>\n");
        dumper->m_rotation = dumper->m_savedRotation;
        dumper->m_originX = dumper->m_savedX;
        dumper->m_originY = dumper->m_savedY;
        --dumper->m_indent;
        dumper->writeIndented("</embeddedRun>\n");
    }
    static void writeCluster(fontengine::GlyphSink* sink, Fixed21_11 left, Fixed21_11 centre, Fixed21_11 right, int32_t, int32_t,
        int32_t wordStartAtBegin, int32_t wordStartAtEnd, int32_t)
    {
        TextLineDumper* dumper = self(sink);
        dumper->writeIndented("<cluster");
        dumper->writeFixed("xLeft", left);
        dumper->writeFixed("xCenter", centre);
        dumper->writeFixed("xRight", right);
        dumper->writeFlag("cursorOnLeft", true);
        dumper->writeFlag("cursorOnRight", true);
        dumper->writeFlag("wordBoundaryOnLeft", wordStartAtBegin != 0);
        dumper->writeFlag("wordBoundaryOnRight", wordStartAtEnd != 0);
        dumper->m_out += "/>\n";
    }

    std::string& m_out;
    MethodEnv* m_env;
    TextLineObject* m_line { nullptr };
    uint32_t m_graphicCount { 0 };
    int32_t m_indent { 0 };
    uint32_t m_rotation { 0 };
    Fixed21_11 m_originX { 0 };
    Fixed21_11 m_originY { 0 };
    uint32_t m_savedRotation { 0 };
    Fixed21_11 m_savedX { 0 };
    Fixed21_11 m_savedY { 0 };
};

constexpr const char* kXmlHeader = "<?xml version='1.0' encoding='UTF-8'?>\n";

void writeLineOf(TextLineDumper& dumper, TextLineObject* line)
{
    dumper.writeLine(line, line->baselines[6], -line->baselines[7], uint32_t(line->lineRotation));
}

String* stringOf(MethodEnv* env, const std::string& text)
{
    return env->toplevel()->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.size()));
}

} // namespace

String* glimt_text_engine_TextLine_dump(TextLineObject* receiver, MethodEnv* env)
{
    if (receiver->validity != TextLineObject::Valid)
        return nullptr;
    std::string out = kXmlHeader;
    {
        fontengine::FontEngineUseGuard guard;
        TextLineDumper dumper(out, env);
        writeLineOf(dumper, receiver);
    }
    return stringOf(env, out);
}

// The lines from the first, up to the first that is no longer valid.
String* glimt_text_engine_TextBlock_dump(TextBlockObject* receiver, MethodEnv* env)
{
    std::string out = kXmlHeader;
    out += "<block>\n";
    {
        fontengine::FontEngineUseGuard guard;
        TextLineDumper dumper(out, env);
        dumper.setIndent(1);
        for (TextLineObject* line = receiver->firstLine; line && line->validity == TextLineObject::Valid; line = line->nextLine)
            writeLineOf(dumper, line);
    }
    out += "</block>\n";
    return stringOf(env, out);
}

} // namespace pondrak::playerlib

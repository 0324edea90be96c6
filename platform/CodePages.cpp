#include "platform/CodePages.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

struct CodePageName {
    int codePage;
    const char* name;
};

// The converters of the C library by Windows code-page number. Code pages that are missing here or on the
// system have no converter.
const CodePageName s_codePageNames[] = {
    { 37, "IBM037" },
    { 437, "IBM437" },
    { 500, "IBM500" },
    { 737, "CP737" },
    { 775, "CP775" },
    { 850, "IBM850" },
    { 852, "IBM852" },
    { 855, "IBM855" },
    { 857, "IBM857" },
    { 858, "IBM858" },
    { 860, "IBM860" },
    { 861, "IBM861" },
    { 862, "IBM862" },
    { 863, "IBM863" },
    { 864, "IBM864" },
    { 865, "IBM865" },
    { 866, "IBM866" },
    { 869, "IBM869" },
    { 870, "IBM870" },
    { 874, "CP874" },
    { 875, "IBM875" },
    { 932, "CP932" },
    { 936, "CP936" },
    { 949, "CP949" },
    { 950, "CP950" },
    { 1026, "IBM1026" },
    { 1140, "IBM1140" },
    { 1141, "IBM1141" },
    { 1142, "IBM1142" },
    { 1143, "IBM1143" },
    { 1144, "IBM1144" },
    { 1145, "IBM1145" },
    { 1146, "IBM1146" },
    { 1147, "IBM1147" },
    { 1148, "IBM1148" },
    { 1149, "IBM1149" },
    { 1250, "CP1250" },
    { 1251, "CP1251" },
    { 1252, "CP1252" },
    { 1253, "CP1253" },
    { 1254, "CP1254" },
    { 1255, "CP1255" },
    { 1256, "CP1256" },
    { 1257, "CP1257" },
    { 1258, "CP1258" },
    { 1361, "JOHAB" },
    { 10000, "MACINTOSH" },
    { 10007, "MAC-CYRILLIC" },
    { 10029, "MAC-CENTRALEUROPE" },
    { 10079, "MAC-IS" },
    { 20105, "ISO646-IRV:1983" },
    { 20106, "DIN_66003" },
    { 20107, "ISO646-SE" },
    { 20108, "ISO646-NO" },
    { 20127, "ANSI_X3.4-1968" },
    { 20273, "IBM273" },
    { 20277, "IBM277" },
    { 20278, "IBM278" },
    { 20280, "IBM280" },
    { 20284, "IBM284" },
    { 20285, "IBM285" },
    { 20290, "IBM290" },
    { 20297, "IBM297" },
    { 20420, "IBM420" },
    { 20423, "IBM423" },
    { 20424, "IBM424" },
    { 20866, "KOI8-R" },
    { 20871, "IBM871" },
    { 20880, "IBM880" },
    { 20905, "IBM905" },
    { 20924, "IBM924" },
    { 21025, "IBM1025" },
    { 21866, "KOI8-U" },
    { 28591, "ISO-8859-1" },
    { 28592, "ISO-8859-2" },
    { 28593, "ISO-8859-3" },
    { 28594, "ISO-8859-4" },
    { 28595, "ISO-8859-5" },
    { 28596, "ISO-8859-6" },
    { 28597, "ISO-8859-7" },
    { 28598, "ISO-8859-8" },
    { 28599, "ISO-8859-9" },
    { 28603, "ISO-8859-13" },
    { 28605, "ISO-8859-15" },
    { 38598, "ISO-8859-8" },
    { 50220, "ISO-2022-JP" },
    { 50225, "ISO-2022-KR" },
    { 50930, "IBM930" },
    { 50933, "IBM933" },
    { 50935, "IBM935" },
    { 50937, "IBM937" },
    { 50939, "IBM939" },
    { 51932, "EUC-JP" },
    { 51936, "EUC-CN" },
    { 51949, "EUC-KR" },
    { 54936, "GB18030" },
    { 65000, "UTF-7" },
    { 65001, "UTF-8" },
};

const char* converterName(int codePage)
{
    for (const CodePageName& entry : s_codePageNames) {
        if (entry.codePage == codePage)
            return entry.name;
    }
    return nullptr;
}

// An open converter, closed when it goes out of scope.
class Converter {
public:
    Converter(const char* to, const char* from)
        : m_handle(to && from ? iconv_open(to, from) : reinterpret_cast<iconv_t>(-1))
    {
    }
    ~Converter()
    {
        if (isOpen())
            iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool isOpen() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as fits into a buffer of its own, appending to out. Returns the result of iconv;
    // errno tells why it stopped.
    size_t convert(const char*& input, size_t& inputLeft, std::string& out)
    {
        char chunk[1024];
        for (;;) {
            char* output = chunk;
            size_t outputLeft = sizeof chunk;
            size_t result = iconv(m_handle, const_cast<char**>(&input), &inputLeft, &output, &outputLeft);
            out.append(chunk, static_cast<size_t>(output - chunk));
            if (result != static_cast<size_t>(-1) || errno != E2BIG)
                return result;
        }
    }

    // Returns a stateful converter to its initial state.
    void reset() { iconv(m_handle, nullptr, nullptr, nullptr, nullptr); }

    // Writes the closing shift sequence of a stateful encoding.
    void finish(std::string& out)
    {
        char chunk[64];
        char* output = chunk;
        size_t outputLeft = sizeof chunk;
        iconv(m_handle, nullptr, nullptr, &output, &outputLeft);
        out.append(chunk, static_cast<size_t>(output - chunk));
    }

private:
    iconv_t m_handle;
};

// Characters for which the C library's converter departs from the system's table of a code page: the
// character the system assigns to a byte, and the one the converter gives for that byte instead.
struct CharacterAdjustment {
    int codePage;
    uint16_t systemCharacter;
    uint16_t converterCharacter;
};

const CharacterAdjustment s_adjustments[] = {
    { 10000, 0x2206, 0x0394 }, // 0xC6 is INCREMENT, not GREEK CAPITAL LETTER DELTA.
    { 10000, 0xF8FF, 0xE01E }, // 0xF0 is the private-use character of the system's logo.
};

// A character no code page of the table can represent: it stands for one that the system's table lacks.
constexpr uint16_t kUnrepresentable = 0xFFFF;

uint16_t toConverterCharacter(int codePage, uint16_t u)
{
    for (const CharacterAdjustment& adjustment : s_adjustments) {
        if (adjustment.codePage != codePage)
            continue;
        if (u == adjustment.systemCharacter)
            return adjustment.converterCharacter;
        if (u == adjustment.converterCharacter)
            return kUnrepresentable;
    }
    return u;
}

char16_t toSystemCharacter(int codePage, char16_t u)
{
    for (const CharacterAdjustment& adjustment : s_adjustments) {
        if (adjustment.codePage == codePage && u == adjustment.converterCharacter)
            return adjustment.systemCharacter;
    }
    return u;
}

bool isHighSurrogate(uint16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(uint16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

bool platformHasCodePage(int codePage)
{
    return Converter("UTF-16LE", converterName(codePage)).isOpen();
}

bool platformCodePageFromUTF16(
    const uint16_t* units, size_t count, int codePage, std::string& out, UnmappableCharacters unmappable)
{
    Converter converter(converterName(codePage), "UTF-16LE");
    if (!converter.isOpen())
        return false;
    out.clear();
    std::string littleEndian;
    littleEndian.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        uint16_t unit = toConverterCharacter(codePage, units[i]);
        littleEndian.push_back(static_cast<char>(unit & 0xFF));
        littleEndian.push_back(static_cast<char>(unit >> 8));
    }
    const char* input = littleEndian.data();
    size_t inputLeft = littleEndian.size();
    while (inputLeft) {
        if (converter.convert(input, inputLeft, out) != static_cast<size_t>(-1))
            break;
        if ((errno != EILSEQ && errno != EINVAL) || unmappable == UnmappableCharacters::Fail)
            return false;
        // A character the code page lacks, or an unpaired surrogate: one "?" for the whole character. The
        // converter writes the question mark itself, so that a stateful encoding shifts back to its single-byte
        // set first; the byte written is 0x3F even where the code page has another question mark (EBCDIC).
        size_t index = (littleEndian.size() - inputLeft) / 2;
        size_t skipped
            = (isHighSurrogate(units[index]) && index + 1 < count && isLowSurrogate(units[index + 1])) ? 2 : 1;
        const char questionMark[2] = { '?', 0 };
        const char* mark = questionMark;
        size_t markLeft = sizeof questionMark;
        size_t before = out.size();
        if (converter.convert(mark, markLeft, out) == static_cast<size_t>(-1) || out.size() == before)
            return false;
        out.back() = '?';
        input += 2 * skipped;
        inputLeft -= 2 * skipped;
    }
    converter.finish(out);
    return true;
}

bool platformCodePageToUTF16(const char* bytes, size_t count, int codePage, std::u16string& out)
{
    Converter converter("UTF-16LE", converterName(codePage));
    if (!converter.isOpen())
        return false;
    std::string littleEndian;
    const char* input = bytes;
    size_t inputLeft = count;
    if (converter.convert(input, inputLeft, littleEndian) == static_cast<size_t>(-1))
        return false;
    out.resize(littleEndian.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = toSystemCharacter(
            codePage, static_cast<char16_t>(uint8_t(littleEndian[2 * i]) | (uint8_t(littleEndian[2 * i + 1]) << 8)));
    return true;
}

bool platformLeadBytes(int codePage, bool (&leadBytes)[256])
{
    Converter converter("UTF-16LE", converterName(codePage));
    if (!converter.isOpen())
        return false;
    for (int byte = 0; byte < 256; ++byte) {
        char single = static_cast<char>(byte);
        const char* input = &single;
        size_t inputLeft = 1;
        std::string ignored;
        converter.reset();
        leadBytes[byte] = converter.convert(input, inputLeft, ignored) == static_cast<size_t>(-1) && errno == EINVAL;
    }
    return true;
}

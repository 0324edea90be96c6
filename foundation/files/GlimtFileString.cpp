#include "foundation/files/GlimtFileString.h"

#include "foundation/text/PlatformText.h"
#include "foundation/text/TextEncoding.h"
#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"

#include <cstring>

namespace foundation {

using grumel::systemFree;

namespace {

// The UTF-8 text of every empty path; never written or freed.
char s_sharedEmptyFileText[1] = { 0 };
const uint16_t s_emptyUnits[1] = { 0 };

char* duplicateOrShare(const char* text)
{
    return (text && *text) ? stringDuplicate(text) : s_sharedEmptyFileText;
}

void freeText(char* text)
{
    if (text != s_sharedEmptyFileText)
        systemFree(text);
}

} // namespace

GlimtFileString::GlimtFileString()
    : m_utf8(s_sharedEmptyFileText)
{
}

GlimtFileString GlimtFileString::GlimtFileStringUTF8(const char* text)
{
    GlimtFileString path;
    path.setUTF8(text);
    return path;
}

void GlimtFileString::setUTF8(const char* text)
{
    char* copy = duplicateOrShare(text);
    clear();
    m_utf8 = copy;
    m_isUTF8 = true;
}

void GlimtFileString::setUTF16(const uint16_t* units)
{
    clear();
    m_utf8 = utf16ToNewUTF8(units, false);
    m_isUTF8 = true;
}

void GlimtFileString::setEmpty()
{
    setUTF8("");
}

void GlimtFileString::setKeepingForm(const char* text)
{
    if (m_isUTF8) {
        setUTF8(text);
        return;
    }
    char* copy = stringDuplicate(text ? text : "");
    clear();
    m_platform = copy;
}

void GlimtFileString::clear()
{
    systemFree(m_platform);
    freeText(m_utf8);
    systemFree(m_utf16);
    m_platform = nullptr;
    m_utf8 = nullptr;
    m_utf16 = nullptr;
}

void GlimtFileString::copyFrom(const GlimtFileString& other)
{
    if (&other == this)
        return;
    clear();
    m_platform = stringDuplicate(other.m_platform);
    m_utf8 = stringDuplicate(other.m_utf8);
    if (other.m_utf16) {
        size_t count = size_t(utf16Length(other.m_utf16)) + 1;
        m_utf16 = static_cast<uint16_t*>(grumel::systemAlloc(count * sizeof(uint16_t)));
        std::memcpy(m_utf16, other.m_utf16, count * sizeof(uint16_t));
    }
    m_isUTF8 = other.m_isUTF8;
}

GlimtFileString& GlimtFileString::assign(const GlimtFileString& other)
{
    if (&other != this)
        copyFrom(other);
    return *this;
}

const char* GlimtFileString::getUTF8() const
{
    if (!m_utf8 && !m_isUTF8 && m_platform)
        m_utf8 = convertToUTF8(m_platform, kTextSystem, false);
    return m_utf8 ? m_utf8 : s_sharedEmptyFileText;
}

const char* GlimtFileString::getPlatform() const
{
    if (!m_platform)
        m_platform = utf8ToPlatform(getUTF8(), false);
    return m_platform;
}

const uint16_t* GlimtFileString::getUTF16() const
{
    if (!m_utf16)
        m_utf16 = utf8ToNewUTF16(getUTF8());
    return m_utf16 ? m_utf16 : s_emptyUnits;
}

bool GlimtFileString::equals(const GlimtFileString& other) const
{
    return std::strcmp(getUTF8(), other.getUTF8()) == 0;
}

bool GlimtFileString::isEmpty() const
{
    return !*authoritativeForm();
}

GlimtFileString GlimtFileString::concat(const GlimtFileString& a, const GlimtFileString& b, bool inUTF8)
{
    GlimtFileString joined;
    if (inUTF8) {
        joined.m_utf8 = stringConcatNew(a.getUTF8(), b.getUTF8());
        return joined;
    }
    joined.m_utf8 = nullptr;
    joined.m_platform = stringConcatNew(a.getPlatform(), b.getPlatform());
    joined.m_isUTF8 = false;
    return joined;
}

void GlimtFileString::append(const GlimtFileString& other)
{
    *this = concat(*this, other, m_isUTF8);
}
void GlimtFileString::prepend(const GlimtFileString& other)
{
    *this = concat(other, *this, m_isUTF8);
}

bool GlimtFileString::appendCharIfMissing(int c)
{
    if (c <= 0)
        return false;
    const char* utf8 = getUTF8();
    size_t length = std::strlen(utf8);
    if (length && static_cast<signed char>(utf8[length - 1]) == c)
        return false;
    char text[2] = { static_cast<char>(c), 0 };
    append(GlimtFileStringUTF8(text));
    return true;
}

void GlimtFileString::appendPathComponent(const GlimtFileString& other)
{
    appendCharIfMissing('/');
    append(other);
}

void GlimtFileString::appendPathComponentUTF8(const char* text)
{
    appendPathComponent(GlimtFileStringUTF8(text));
}
void GlimtFileString::appendPathComponentUTF8Alt(const char* text)
{
    appendPathComponentUTF8(text);
}

bool GlimtFileString::splitLastComponent(GlimtFileString* out)
{
    if (out && out != this)
        out->assign(*this);
    char* working = stringDuplicate(authoritativeForm());
    char* slash = const_cast<char*>(stringFindLastChar(working, '/'));
    if (!slash) {
        systemFree(working);
        return false;
    }
    *slash = 0;
    if (out)
        out->setKeepingForm(slash + 1);
    setKeepingForm(working);
    systemFree(working);
    return true;
}

} // namespace foundation

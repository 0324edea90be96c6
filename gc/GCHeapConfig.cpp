/*
 * Builds the heap settings in layers: member defaults first, then environment variables read by
 * the constructor, then command line options given one at a time to parseOption. Text passes
 * through small strict parsers that report failure instead of guessing, and a setting is assigned
 * only after its whole value has been accepted. A bad environment value is logged and dropped,
 * while a bad option value is reported to the caller through a flag.
 */
#include "gc/GCHeapConfig.h"

#include "gc/GCLog.h"
#include "platform/VMPI.h"

#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <cstring>

namespace grumel {

namespace {

// The value of an option: the next argument when the argument is the name alone,
// else what follows the name after any "=" and spaces. Null when missing.
const char* optionValue(const char* argument, size_t nameLength, const char* nextArgument)
{
    // The caller has already matched the name, so this index is within the string. "-memlimit=400"
    // and "-memlimit400" both give "400", and "-memlimit=" gives null.
    if (argument[nameLength] == '\0')
        return nextArgument;
    const char* value = argument + nameLength;
    while (*value == '=' || *value == ' ')
        ++value;
    return *value ? value : nullptr;
}

bool startsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A decimal number that fills the whole text.
bool parseWholeNumber(const char* text, size_t length, double& number)
{
    // Rejects the empty element in a list such as "2,,3", and keeps one byte of the buffer for the
    // terminator.
    if (length == 0 || length > 63)
        return false;
    char buffer[64];
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    char* end = nullptr;
    // strtod reports a range error only through errno and never clears it, so an older error would
    // otherwise reject a good number.
    errno = 0;
    number = std::strtod(buffer, &end);
    return end == buffer + length && errno == 0;
}

bool parseWholeNumber(const char* text, double& number)
{
    return parseWholeNumber(text, std::strlen(text), number);
}

// A positive decimal integer that fills the whole text.
bool parsePositiveInteger(const char* text, uint64_t& number)
{
    // strtoull itself would skip leading spaces and accept a sign, turning "-1" into a huge value,
    // so the first character must be a digit.
    if (!text || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || errno != 0 || value == 0)
        return false;
    number = value;
    return true;
}

// The stress interval from "GLIMT_GC_STRESS"; a value that is not a positive decimal number
// below 2^32 is ignored with one log line.
void readStressIntervalVariable(uint32_t& interval)
{
    const char* text = vmpiGetEnv("GLIMT_GC_STRESS");
    if (!text)
        return;
    uint64_t value = 0;
    // The range is checked before narrowing: 4294967296 would become 0, which means off.
    if (!parsePositiveInteger(text, value) || value > UINT32_MAX) {
        gcLog("ignoring GLIMT_GC_STRESS: \"%s\" is not a positive number of allocations\n", text);
        return;
    }
    interval = uint32_t(value);
}

} // namespace

void readHeapLimitVariable(const char* name, uint64_t& limit)
{
    const char* text = vmpiGetEnv(name);
    if (!text)
        return;
    // The parser writes its result only on success, so the limit can be passed directly.
    if (!parsePositiveInteger(text, limit))
        gcLog("ignoring %s: \"%s\" is not a positive number of pages\n", name, text);
}

GCHeapConfig::GCHeapConfig()
    : loadThresholds { 10, 25, 50, 75, 150, 300, DBL_MAX }
{
    readHeapLimitVariable("GRUMEL_HEAP_LIMIT", heapLimit);
    readHeapLimitVariable("GRUMEL_HEAP_SOFT_LIMIT", heapSoftLimit);
    readStressIntervalVariable(gcStressInterval);
}

bool GCHeapConfig::parseLoadList(const char* value)
{
    double numbers[2 * kLoadFactorCount];
    int count = 0;
    for (const char* token = value;;) {
        const char* comma = std::strchr(token, ',');
        size_t length = comma ? static_cast<size_t>(comma - token) : std::strlen(token);
        // The count is tested first, so a fifteenth number fails before anything is written past
        // the array.
        if (count == 2 * kLoadFactorCount || !parseWholeNumber(token, length, numbers[count]))
            return false;
        ++count;
        if (!comma)
            break;
        token = comma + 1;
    }
    // Pairs of factor and threshold; the last element may be a factor alone.
    for (int i = 0; i < count; ++i) {
        bool isFactor = i % 2 == 0;
        // The negated comparisons also reject NaN, which strtod accepts. Everything is checked
        // before the first member is written, so a bad list leaves the old table whole.
        if (isFactor ? !(numbers[i] > 1) : !(numbers[i] >= 0))
            return false;
    }
    int elements = (count + 1) / 2;
    for (int element = 0; element < elements; ++element) {
        loadFactors[element] = numbers[2 * element];
        // "2,10,1.5" has three numbers and so two elements: factor 2 with threshold 10, then
        // factor 1.5 with DBL_MAX.
        loadThresholds[element] = 2 * element + 1 < count ? numbers[2 * element + 1] : DBL_MAX;
    }
    // The last element given has no upper bound, even when the list names one: "2,10" stores
    // DBL_MAX, not 10. Later elements keep their earlier values.
    loadThresholds[elements - 1] = DBL_MAX;
    return true;
}

// The flag is never cleared here, so the caller must set it to false beforehand.
bool GCHeapConfig::parseOption(const char* argument, bool& wrong, const char* nextArgument)
{
    if (!argument)
        return false;
    if (std::strcmp(argument, "-memstats") == 0) {
        gcstats = true;
        return true;
    }
    if (std::strcmp(argument, "-memstats-verbose") == 0) {
        gcstats = true;
        verbose = true;
        return true;
    }
    if (startsWith(argument, "-memlimit")) {
        uint64_t pages = 0;
        if (parsePositiveInteger(optionValue(argument, std::strlen("-memlimit"), nextArgument), pages))
            heapLimit = pages;
        else
            wrong = true;
        return true;
    }
    if (std::strcmp(argument, "-eagersweep") == 0) {
        eagerSweeping = true;
        return true;
    }
    // "-load" is also a prefix of "-loadCeiling"; without the exclusion, "-loadCeiling=1.2" would
    // be read as the list "Ceiling=1.2" and marked wrong.
    if (startsWith(argument, "-load") && !startsWith(argument, "-loadCeiling")) {
        const char* value = optionValue(argument, std::strlen("-load"), nextArgument);
        if (!value || !parseLoadList(value))
            wrong = true;
        return true;
    }
    if (startsWith(argument, "-loadCeiling")) {
        const char* value = optionValue(argument, std::strlen("-loadCeiling"), nextArgument);
        double ceiling = 0;
        if (value && parseWholeNumber(value, ceiling) && ceiling >= 1)
            loadCeiling = ceiling;
        else
            wrong = true;
        return true;
    }
    if (startsWith(argument, "-gcwork")) {
        const char* value = optionValue(argument, std::strlen("-gcwork"), nextArgument);
        double fraction = 0;
        if (value && parseWholeNumber(value, fraction) && fraction > 0 && fraction <= 1)
            gcWorkFraction = fraction;
        else
            wrong = true;
        return true;
    }
    return false;
}

} // namespace grumel

/*
 * Matches a requested locale against the platform's list and hands back records that the caller
 * owns. Each record is boiled down to a set of strings and flags, and two such sets give one
 * numeric score, so finding a best match, walking the list and sorting offered names all rest on
 * the same arithmetic. The list is shared by the whole process behind a mutex and is filled once,
 * with the match fields of its entries kept beside them. The lock is not recursive, so code here
 * calls the list's own functions only while not holding it.
 */
#include "api/text/globalization/LocaleResolution.h"

#include "platform/locale/PlatformLocale.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace apitext {

namespace {

// What the match score reads of a record, read once.
struct MatchFields {
    std::string language;
    std::string region;
    // True when the name itself spells out the region. For "en" the region can still read "US",
    // filled in as the likely one, with this flag false.
    bool regionExplicit { false };
    std::string script;
    std::string variant;
    // False when reading the likely region failed; likelyRegion is then empty and must not count
    // as a match.
    bool likelyRegionReadable { false };
    std::string likelyRegion;
    std::vector<std::pair<std::string, std::string>> keywords;

    const std::string* keywordValue(const std::string& name) const
    {
        for (const auto& [key, value] : keywords) {
            if (key == name)
                return &value;
        }
        return nullptr;
    }
};

// Runs one of the record's getters into a temporary buffer. The vector starts zeroed, so the
// result is an empty string even if the getter writes nothing. The capacity must be above 0.
std::string readField(LocaleRecord* record, int32_t (*read)(LocaleRecord*, char*, int32_t, GlobalizationStatus*), int32_t capacity,
    GlobalizationStatus* status)
{
    std::vector<char> buffer(capacity);
    read(record, buffer.data(), capacity, status);
    return buffer.data();
}

MatchFields matchFieldsOf(LocaleRecord* record)
{
    MatchFields fields;
    GlobalizationStatus status = kNoError;
    fields.language = readField(record, LocaleRecord::getLanguage, 56, &status);
    fields.region = readField(record, LocaleRecord::getRegion, 56, &status);
    // Must come before the script is read: a likely region leaves the fallback warning in status,
    // and a likely script would leave the same warning.
    fields.regionExplicit = status == kNoError;
    fields.script = readField(record, LocaleRecord::getScript, 56, &status);
    fields.variant = readField(record, LocaleRecord::getVariant, 50, &status);
    char likely[8];
    // Asked for separately because the region read above may be the written one. The buffer is not
    // initialised, so it is used only when the call did not fail.
    LocaleRecord::getField(record, LocaleField::LikelyRegion, likely, sizeof(likely), &status);
    fields.likelyRegionReadable = !isFailure(status);
    fields.likelyRegion = fields.likelyRegionReadable ? likely : "";
    int32_t count = LocaleRecord::countKeywords(record, &status);
    for (int32_t i = 0; i < count; ++i) {
        char name[LocaleRecord::kNameCapacity];
        char value[LocaleRecord::kNameCapacity];
        LocaleRecord::getKeywordName(record, i, name, sizeof(name), &status);
        if (isFailure(status))
            continue;
        LocaleRecord::getKeywordValue(record, name, value, sizeof(value), &status);
        // A keyword whose value cannot be read stays in the list with an empty value, while one
        // whose name cannot be read is skipped.
        fields.keywords.emplace_back(name, isFailure(status) ? "" : value);
    }
    return fields;
}

// Scores b as an answer to a; the order matters, since the explicit and likely region bonuses look
// at b alone. Without the user interface keyword, equal script (0xC100), region, explicit region,
// variant and likely region add up to 0xFD00, and an equal keyword value makes it 0xFF00. Without
// an equal region the sum stops at 0xDF00, below the near threshold of 0xE400.
uint32_t scoreFields(const MatchFields& a, const MatchFields& b, const char* keyword)
{
    if (a.language != b.language)
        return 0;
    bool userInterface = keyword && std::strcmp(keyword, kUserInterfaceKeyword) == 0;
    // With different scripts the parts reach at most 0xBD00, so such a pair stays under
    // kScriptMatchScore. The extra 0x100 in 0xC100 is room for the subtractions below: three
    // mismatched keywords still leave 0xC0FD, above 0xC000.
    uint32_t score = a.script == b.script ? 0xC100 : 0x8100;
    if (a.region == b.region)
        score += 0x2000;
    if (b.regionExplicit && !userInterface)
        score += 0x1000;
    if (a.variant == b.variant)
        score += 0x400;
    // For the user interface it counts whether both names spell out a region or both leave it out;
    // the likely region and the keyword's value play no part.
    if (userInterface) {
        if (a.regionExplicit == b.regionExplicit)
            score += 0x800;
    } else {
        if (b.likelyRegionReadable && b.likelyRegion == b.region)
            score += 0x800;
        if (keyword && *keyword) {
            const std::string* mine = a.keywordValue(keyword);
            const std::string* theirs = b.keywordValue(keyword);
            // b must carry the keyword to earn this. A value missing in a counts as empty, so it
            // equals only an empty value in b.
            if (theirs && *theirs == (mine ? *mine : std::string()))
                score += 0x200;
        }
    }
    static const std::string empty;
    auto valueOr = [](const MatchFields& fields, const std::string& name) {
        const std::string* value = fields.keywordValue(name);
        return value ? *value : empty;
    };
    // Both sides are walked, so a keyword that both carry counts twice: +2 for equal values, -2
    // for different ones. One that only one side has, with a non-empty value, costs 1. The total
    // cannot wrap below zero, as it starts at 0x8100 or more.
    for (const MatchFields* side : { &a, &b }) {
        for (const auto& [name, value] : side->keywords) {
            if (valueOr(a, name) == valueOr(b, name))
                score += 1;
            else
                score -= 1;
        }
    }
    return score;
}

// The fields are computed when the list is filled, so a search parses only the requested locale
// and not the whole list again.
struct AvailableEntry {
    std::unique_ptr<LocaleRecord> record;
    MatchFields fields;
};

std::mutex s_availableLock;
std::vector<AvailableEntry> s_available;

const char* const kDefaultName = "i-default";

} // namespace

// The lock is held while the list is built, so a second thread waits and then finds it filled. If
// the platform offers nothing, the list stays empty and the next call asks again.
int32_t AvailableLocaleList::load()
{
    std::lock_guard<std::mutex> lock(s_availableLock);
    if (!s_available.empty())
        return static_cast<int32_t>(s_available.size());
    for (const std::string& identifier : platform::availableLocaleIdentifiers()) {
        if (identifier.size() >= 1024)
            continue;
        GlobalizationStatus status = kNoError;
        std::unique_ptr<LocaleRecord> record(LocaleRecord::create(identifier.c_str(), &status));
        if (!record)
            continue;
        record->platformLocale = platform::PlatformLocale::create(identifier);
        // The fields are read before the record is moved into the entry.
        MatchFields fields = matchFieldsOf(record.get());
        s_available.push_back({ std::move(record), std::move(fields) });
    }
    return static_cast<int32_t>(s_available.size());
}

int32_t AvailableLocaleList::count()
{
    std::lock_guard<std::mutex> lock(s_availableLock);
    return static_cast<int32_t>(s_available.size());
}

// The record is lent, not copied: it belongs to the list and lasts until release(). A filled list
// is not changed by load(), so indexes and pointers hold until then. An index out of range gives
// null.
const LocaleRecord* AvailableLocaleList::at(int32_t index)
{
    std::lock_guard<std::mutex> lock(s_availableLock);
    if (index < 0 || index >= static_cast<int32_t>(s_available.size()))
        return nullptr;
    return s_available[index].record.get();
}

// Ends the life of every record handed out by at(), including the one an iterator stands on. A
// later load() builds the list anew.
void AvailableLocaleList::release()
{
    std::lock_guard<std::mutex> lock(s_availableLock);
    s_available.clear();
}

// The caller owns the result. The record starts as "i-default" and keeps that name when the
// platform's identifier would not fit in 200 bytes with its terminator.
LocaleRecord* currentLocaleRecord(const char* keyword, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    LocaleRecord* record = LocaleRecord::create(kDefaultName, status);
    if (!record)
        return nullptr;
    std::string identifier = platform::currentLocaleIdentifier();
    if (identifier.size() < static_cast<size_t>(LocaleRecord::kNameCapacity))
        record->setName(identifier.c_str());
    // A null keyword also gets a platform locale. It is made from the platform's identifier as
    // given, not from the normalised name in the record.
    if (!(keyword && std::strcmp(keyword, kCollationKeyword) == 0))
        record->platformLocale = platform::PlatformLocale::create(identifier);
    return record;
}

uint32_t localeMatchScore(LocaleRecord* a, LocaleRecord* b, const char* keyword, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!a || !b) {
        *status = kIllegalArgumentError;
        return 0;
    }
    return scoreFields(matchFieldsOf(a), matchFieldsOf(b), keyword);
}

// Makes two temporary records and frees them again. Two null names count as an exact match without
// any parsing; a single null name is compared as "i-default".
uint32_t compareLocaleNames(const char* a, const char* b, const char* keyword, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!a && !b)
        return kExactMatchScore;
    LocaleRecord* first = LocaleRecord::create(a, status);
    LocaleRecord* second = first ? LocaleRecord::create(b, status) : nullptr;
    uint32_t score = second ? localeMatchScore(first, second, keyword, status) : 0;
    LocaleRecord::release(first);
    LocaleRecord::release(second);
    return score;
}

namespace {

// Rewrites the calendar keyword's value of the name: the old names of three calendars take
// their current ones, and a calendar the platform does not know is dropped.
void repairCalendarKeyword(std::string& name, const std::string& value)
{
    static const std::pair<const char*, const char*> kRenamed[]
        = { { "arabic", "islamic" }, { "civil-arabic", "islamic-civil" }, { "thai-buddhist", "buddhist" } };
    size_t at = name.find('@');
    if (at == std::string::npos)
        return;
    for (const auto& [old, current] : kRenamed) {
        if (value != old)
            continue;
        std::string written = std::string(kCalendarKeyword) + "=" + old;
        size_t found = name.find(written, at);
        if (found != std::string::npos)
            name.replace(found, written.size(), std::string(kCalendarKeyword) + "=" + current);
        return;
    }
    if (platform::isKnownCalendar(value))
        return;
    size_t found = name.find(kCalendarKeyword, at);
    if (found == std::string::npos)
        return;
    // Cuts the keyword, its '=' and its value. With an unknown calendar foo,
    // "en@calendar=foo;collation=bar" loses characters 3 to 15 and becomes "en@collation=bar".
    // When the calendar comes last, the separator before it is cut instead.
    size_t end = found + std::strlen(kCalendarKeyword);
    if (end < name.size() && name[end] == '=')
        end += 1 + value.size();
    // The separator after the cut keyword goes with it.
    if (end < name.size() && name[end] == ';')
        ++end;
    else if (found > at + 1 && name[found - 1] == ';')
        --found;
    name.erase(found, end - found);
    // If the calendar was the only keyword, a bare '@' is left and has to go: "en@" becomes "en".
    if (!name.empty() && name.back() == '@')
        name.pop_back();
}

} // namespace

// Scores the request against each entry and returns a new record that the caller owns. The list is
// filled first, because load() takes the same lock as the search below.
LocaleRecord* bestMatchLocale(LocaleRecord* requested, const char* keyword, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = kNoError;
    if (!requested) {
        *status = kIllegalArgumentError;
        return nullptr;
    }
    AvailableLocaleList::load();
    if (!requested->name[0])
        return currentLocaleRecord(keyword, status);

    MatchFields wanted = matchFieldsOf(requested);
    const AvailableEntry* best = nullptr;
    uint32_t bestScore = 0;
    {
        std::lock_guard<std::mutex> lock(s_availableLock);
        for (const AvailableEntry& entry : s_available) {
            uint32_t score = scoreFields(wanted, entry.fields, keyword);
            // Only a higher score replaces the best so far, so among equals the entry listed first
            // wins.
            if (!best || score > bestScore) {
                best = &entry;
                bestScore = score;
            }
        }
    }
    // A shared language is not enough: with a different script the score stays below 0xC000 and
    // the current locale is returned instead.
    if (!best || bestScore < kScriptMatchScore) {
        LocaleRecord* current = currentLocaleRecord(keyword, status);
        if (current && !isFailure(*status))
            *status = kUsingDefaultWarning;
        return current;
    }
    // With no keywords in the request, the list's record can be cloned as it stands. Otherwise a
    // new record is built from the matched name and the requested keywords, so "de-DE" and a
    // request ending in "@collation=phonebook" give "de-DE@collation=phonebook".
    if (wanted.keywords.empty()) {
        LocaleRecord* copy = LocaleRecord::clone(best->record.get(), status);
        if (copy && bestScore < kNearMatchScore)
            setStatusIfHigher(status, kUsingFallbackWarning);
        return copy;
    }
    std::string name = best->record->name;
    const char* keywords = std::strchr(requested->name, '@');
    // A joined name of 200 bytes or more would be kept empty by create(), so the keywords are left
    // out and the matched name survives.
    if (keywords && name.size() + std::strlen(keywords) < static_cast<size_t>(LocaleRecord::kNameCapacity))
        name += keywords;
    if (const std::string* calendar = wanted.keywordValue(kCalendarKeyword))
        repairCalendarKeyword(name, *calendar);
    LocaleRecord* record = LocaleRecord::create(name.c_str(), status);
    if (record)
        record->platformLocale = platform::PlatformLocale::create(name);
    return record;
}

// Overwrites both pointers without freeing them, so the pair must come in empty. A null request or
// one named "i-default" takes the current locale and skips the search. A warning in status still
// counts as success.
int LocalePair::resolve(LocalePair* pair, LocaleRecord* requested, const char* keyword, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!pair) {
        *status = kIllegalArgumentError;
        return 0;
    }
    pair->requested = requested ? LocaleRecord::clone(requested, status) : LocaleRecord::create(kDefaultName, status);
    if (!pair->requested)
        return 0;
    bool isDefault = !requested || std::strcmp(requested->name, kDefaultName) == 0;
    pair->actual = isDefault ? currentLocaleRecord(keyword, status) : bestMatchLocale(requested, keyword, status);
    if (!pair->actual || isFailure(*status)) {
        // The requested copy already exists here and is freed too, so that a failed call leaves
        // nothing to release.
        release(pair);
        if (!isFailure(*status))
            *status = kMemoryAllocationError;
        return 0;
    }
    return 1;
}

// Actual and ActualValid both give a copy of the resolved locale. The caller owns the copy; an
// empty pair gives null without an error status.
LocaleRecord* LocalePair::copyLocale(const LocalePair* pair, int kind, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = kNoError;
    if (!pair || kind < Actual || kind > Requested) {
        *status = kIllegalArgumentError;
        return nullptr;
    }
    const LocaleRecord* source = kind == Requested ? pair->requested : pair->actual;
    if (!source)
        return nullptr;
    return LocaleRecord::clone(source, status);
}

void LocalePair::release(LocalePair* pair)
{
    if (!pair)
        return;
    LocaleRecord::release(pair->actual);
    LocaleRecord::release(pair->requested);
    // Clearing the pointers leaves the pair empty, ready for another resolve().
    pair->actual = nullptr;
    pair->requested = nullptr;
}

AvailableLocaleIterator* AvailableLocaleIterator::open(const char* keyword, GlobalizationStatus* status)
{
    if (!status)
        return nullptr;
    *status = kNoError;
    auto* iterator = new (std::nothrow) AvailableLocaleIterator;
    if (!iterator) {
        *status = kMemoryAllocationError;
        return nullptr;
    }
    // Only the pointer is kept, so the keyword's text must outlive the iterator.
    iterator->m_keyword = keyword;
    AvailableLocaleList::load();
    return iterator;
}

// Resolves each candidate in turn and stops at the first whose result has the candidate's own
// name; one that resolves to another entry is skipped. Each step therefore searches the whole
// list. The index moves on before the test, starting from -1, and calls after the end keep
// returning 0.
int AvailableLocaleIterator::next(GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    m_current = nullptr;
    for (++m_index; m_index < AvailableLocaleList::count(); ++m_index) {
        auto* candidate = const_cast<LocaleRecord*>(AvailableLocaleList::at(m_index));
        LocalePair pair;
        GlobalizationStatus resolved = kNoError;
        // A candidate that cannot be resolved is passed over: the walk never stays on one.
        if (!LocalePair::resolve(&pair, candidate, m_keyword, &resolved))
            continue;
        bool resolvesToItself = std::strcmp(pair.actual->name, candidate->name) == 0;
        LocalePair::release(&pair);
        if (resolvesToItself) {
            m_current = candidate;
            return 1;
        }
    }
    *status = kIndexOutOfBoundsError;
    return 0;
}

// Gives a clone owned by the caller. Before the first next() and after the end there is no current
// locale, which is reported as an illegal argument.
LocaleRecord* AvailableLocaleIterator::current(GlobalizationStatus* status) const
{
    if (!status)
        return nullptr;
    *status = kNoError;
    if (!m_current) {
        *status = kIllegalArgumentError;
        return nullptr;
    }
    return LocaleRecord::clone(m_current, status);
}

// Frees the iterator alone; the list keeps its records and callers keep their clones. Null does
// nothing.
void AvailableLocaleIterator::close(AvailableLocaleIterator* iterator)
{
    delete iterator;
}

// Moves offered names that reach the threshold to position start onward, best first, and returns
// the position after the last one moved. Entries before start are left alone. Wanting "en-US" at
// kScriptMatchScore turns {fr, en-GB, en-US} into {en-US, en-GB, fr} and returns 2.
int32_t movePreferredMatches(const char** offered, const char* wanted, int32_t start, uint32_t threshold, const char* keyword)
{
    int32_t count = 0;
    while (offered[count])
        ++count;
    while (start < count) {
        int32_t chosen = -1;
        uint32_t chosenScore = 0;
        for (int32_t i = start; i < count; ++i) {
            GlobalizationStatus status = kNoError;
            uint32_t score = compareLocaleNames(wanted, offered[i], keyword, &status);
            // Equal scores keep the earlier name, so ties stay in the order offered.
            if (score >= threshold && (chosen < 0 || score > chosenScore)) {
                chosen = i;
                chosenScore = score;
            }
        }
        if (chosen < 0)
            break;
        const char* moved = offered[chosen];
        // Shifts the names in between by one place instead of swapping, which keeps the order of
        // those not chosen. Only pointers move, and the terminating null stays where it is.
        for (int32_t i = chosen; i > start; --i)
            offered[i] = offered[i - 1];
        offered[start++] = moved;
    }
    return start;
}

int32_t sortPreferredLocales(const char* const* wanted, const char** offered, const char* keyword, GlobalizationStatus* status)
{
    if (!status)
        return 0;
    *status = kNoError;
    if (!wanted || !offered) {
        *status = kIllegalArgumentError;
        return 0;
    }
    int32_t wantedCount = 0;
    while (wanted[wantedCount])
        ++wantedCount;
    if (!wantedCount || !offered[0])
        return 0;
    int32_t answered = 0;
    for (int32_t first = 0; first < wantedCount;) {
        int32_t end = first + 1;
        // Groups neighbouring wanted names that share language and script with the first of the
        // group; a similar name further on, after a different language, starts its own group.
        while (end < wantedCount && compareLocaleNames(wanted[first], wanted[end], keyword, status) >= kScriptMatchScore)
            ++end;
        // Each threshold is tried for the whole group before the next lower one, so a close match
        // for a later member goes ahead of a loose match for the first. Wanting {en-US, en-GB, fr}
        // with {en-AU, fr, en-GB} offered, en-GB is taken in the near pass, en-AU in the script
        // pass, then fr: {en-GB, en-AU, fr}, and 3 is returned.
        for (uint32_t threshold : { kExactMatchScore, kNearMatchScore, kScriptMatchScore }) {
            for (int32_t member = first; member < end; ++member)
                answered = movePreferredMatches(offered, wanted[member], answered, threshold, keyword);
        }
        first = end;
    }
    return answered;
}

} // namespace apitext

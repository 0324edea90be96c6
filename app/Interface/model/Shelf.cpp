/*
 * Turns a table of substances into the row of bottles for one category, and moves that row under
 * finger, scrollbar and glide. build drives the first half: it sorts indexes with listingOrder,
 * filters them through admitted and bottleFor, then assigns headers and positions. ShelfRow is
 * independent of it and needs only the row's width and the current position. Nothing is stored
 * between calls, so the caller keeps the position and speed of a glide.
 */
#include "app/Interface/model/Shelf.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lab {
namespace shelf {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through intact.
std::string lowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

std::string upperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

bool keyBefore(const Entry& a, const Entry& b)
{
    std::string la = lowerAscii(a.key), lb = lowerAscii(b.key);
    // Keys that differ only in case fall through to the plain comparison, so two entries tie only
    // when their keys are identical.
    if (la != lb)
        return la < lb;
    return a.key < b.key;
}

// The first character of a name: its first UTF-8 sequence.
std::string firstLetter(const std::string& name)
{
    if (name.empty())
        return {};
    size_t length = 1;
    unsigned char lead = static_cast<unsigned char>(name[0]);
    // The lead byte tells the sequence's length: 0xE7 starts three bytes. The minimum below covers
    // a name cut off inside its first character.
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    return name.substr(0, std::min(length, name.size()));
}

} // namespace

std::vector<size_t> listingOrder(const std::vector<Entry>& entries, int category)
{
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (category == kOrganic) {
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const Entry& ea = entries[a];
            const Entry& eb = entries[b];
            // A NaN rank counts as no rank, because comparing it would break the strict ordering
            // std::sort requires.
            bool ranked = ea.rank && !std::isnan(*ea.rank);
            bool otherRanked = eb.rank && !std::isnan(*eb.rank);
            if (ranked != otherRanked)
                return ranked;
            if (ranked && *ea.rank != *eb.rank)
                return *ea.rank < *eb.rank;
            return keyBefore(ea, eb);
        });
    } else {
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keyBefore(entries[a], entries[b]); });
    }
    return order;
}

std::string searchKey(const std::string& typed)
{
    // An empty key would be found in every text and list the whole table, hence the placeholder.
    return typed.empty() ? std::string("XXX") : upperAscii(typed);
}

bool searchHit(const Entry& entry, const std::string& key)
{
    // The key must already be upper case, as searchKey returns it; a lower-case letter in it could
    // never match.
    return upperAscii(entry.aname).find(key) != std::string::npos || upperAscii(entry.html).find(key) != std::string::npos;
}

bool admitted(const Entry& entry, int category, const std::string& search)
{
    if (category == kSearch)
        return searchHit(entry, search);
    // Organic substances leave here, so they never appear among the solids, liquids or gases,
    // whatever their state.
    if (entry.organic())
        return category == kOrganic || (category == kStarred && entry.star);
    // Category codes run one above the states: kSolid is 2 and admits state 1. In kOrganic this
    // admits a non-organic entry of state 0, which bottleFor then drops.
    return entry.state == category - 1 || (category == kStarred && entry.star);
}

std::optional<Bottle> bottleFor(const Entry& entry, int category)
{
    if (entry.organic() && (category == kOrganic || category == kSearch || category == kStarred))
        return Bottle::Organic;
    // The exact comparisons ensure that the cast only sees values the enum has.
    if (entry.state == 1 || entry.state == 2 || entry.state == 3)
        return static_cast<Bottle>(int(entry.state));
    return std::nullopt;
}

std::vector<Item> build(const std::vector<Entry>& entries, int category, const std::string& typedSearch, double scale)
{
    const std::string search = category == kSearch ? searchKey(typedSearch) : std::string();
    std::vector<Item> items;
    std::string lastLetter, lastGroup;
    for (size_t index : listingOrder(entries, category)) {
        const Entry& entry = entries[index];
        if (!admitted(entry, category, search))
            continue;
        std::optional<Bottle> bottle = bottleFor(entry, category);
        if (!bottle)
            continue;
        // The position counts the items kept so far, so skipped entries leave no gap: at scale 2
        // the third bottle stands at 2 * 63 * 2 = 252.
        Item item { index, *bottle, {}, double(items.size()) * kSpacing * scale };
        if (category == kOrganic && entry.organic()) {
            // Tag "0" hides the header without touching lastGroup, so a group that resumes after
            // such an entry does not show its name again.
            if (entry.tag == lastGroup || entry.tag == "0") {
                item.header.look = Header::Look::Hidden;
            } else {
                item.header = { Header::Look::Group, entry.tag };
                lastGroup = entry.tag;
            }
        } else if (category == kSolid) {
            // The letter comes from nm while the order comes from key, so a letter can head more
            // than one run.
            std::string letter = firstLetter(entry.nm);
            if (letter == lastLetter) {
                item.header.look = Header::Look::Hidden;
            } else {
                item.header = { Header::Look::Letter, letter };
                lastLetter = letter;
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool groupInSecondText(const std::string& language)
{
    return language == "zh" || language == "tw" || language == "jp" || language == "ko";
}

} // namespace shelf

ShelfRow::Bounds ShelfRow::bounds(double width)
{
    // At rightx the row's right edge meets the window's: a width of 1000 gives -60, since -60 +
    // 1000 = 100 + 840, and a travel of 160.
    if (width > kWindow)
        return { kLeft - width + kWindow, width - kWindow };
    return { kLeft, 0 };
}

double ShelfRow::thumbAt(double x, double width, double base)
{
    if (!(width > kWindow))
        return base;
    // The thumb covers 840 units while the row covers its travel: for a width of 1000, x = 20 is
    // halfway and gives base + 420. The guard above keeps the divisor positive.
    return base + (kLeft - x) * kWindow / (width - kWindow);
}

double ShelfRow::rowAt(double thumb, double width, double base)
{
    if (!(width > kWindow))
        return kLeft;
    // The inverse of thumbAt. The clamp needs rightx below kLeft, which the width check above
    // guarantees.
    double x = kLeft - (thumb - base) / kWindow * (width - kWindow);
    Bounds b = bounds(width);
    return std::clamp(x, b.rightx, kLeft);
}

double ShelfRow::releaseSpeed(double lastStep)
{
    // Written as a negation so that a NaN step also yields 0.
    if (!(std::fabs(lastStep) > kFlick))
        return 0;
    return std::clamp(lastStep, -kMaxSpeed, kMaxSpeed);
}

ShelfRow::Glide ShelfRow::glide(double x, double speed, double rightx, bool onPage)
{
    Glide g { x, speed, false };
    if (std::fabs(g.speed) > kRest) {
        g.x += g.speed;
        // Loses a twentieth of the speed plus a constant 0.05, so 19 becomes 18. The row has
        // already moved by the old speed at this point.
        g.speed += (g.speed > 0 ? g.speed + 1 : g.speed - 1) / -20;
    } else {
        g.speed = 0;
        g.stopped = true;
    }
    // Checked after the move, so an overshoot is put back on the end within the same frame and the
    // glide stops there.
    if (onPage && (g.x < rightx || g.x > kLeft)) {
        g.speed = 0;
        g.x = g.x > kLeft ? kLeft : rightx;
        g.stopped = true;
    }
    return g;
}

} // namespace lab

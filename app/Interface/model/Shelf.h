#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lab {

// The chemical shelf of the create menu: which substances of the table one category shows, in
// which order, with which bottle and which header over it, and where each bottle stands in the
// row. Categories are the controller's codes.
namespace shelf {

enum Category : int {
    kNothing = 0,
    kOrganic = 1,
    kSolid = 2,
    kLiquid = 3,
    kGas = 4,
    kSearch = 6,
    kStarred = 7,
};

// One entry of the substance table as the shelf reads it.
struct Entry {
    std::string key;  // its key in the table
    std::string nm;   // the substance's name, for the database's looks
    std::string aname;
    std::string html; // the formula text of the entry under nm
    std::string tp;   // "Organic" for organic substances
    std::string tag;  // the group of an organic substance ("0": none)
    double state = 0; // 1 solid, 2 liquid, 3 gas at the world's temperature; 0 none
    std::optional<double> rank;
    bool star = false;

    bool organic() const { return tp == "Organic"; }
};

// The bottle class of a shelf item: iElement1 to iElement3 by state, iElement4 for organic
// substances in the categories that list them.
enum class Bottle { Solid = 1, Liquid = 2, Gas = 3, Organic = 4 };

// What the bottle's header clip shows.
struct Header {
    enum class Look {
        Unchanged, // as the bottle made it
        Hidden,    // texts emptied and the clip hidden
        Letter,    // `alphabet` shows the text
        Group,     // a group name: `text` is the tag, to be translated by the controller
    } look = Look::Unchanged;
    std::string text;
};

struct Item {
    size_t entry; // index into the entries given
    Bottle bottle;
    Header header;
    double x = 0;
};

// Horizontal distance between two bottles, before the screen's shelf scale.
inline constexpr double kSpacing = 63;
// Every bottle's y in the row.
inline constexpr double kRowY = -5;

// The order of listing: the keys sorted ignoring case (ties in plain order, so the listing is
// the same on every run); in the organic category by rank (entries without one after those
// with, by key).
std::vector<size_t> listingOrder(const std::vector<Entry>& entries, int category);

// The search text as matched: upper case, "XXX" when empty.
std::string searchKey(const std::string& typed);
// Whether a search key is found in an entry's name or formula text (both upper-cased).
bool searchHit(const Entry& entry, const std::string& key);

// Whether a category admits an entry; search is the key from searchKey (read only by the
// search category).
bool admitted(const Entry& entry, int category, const std::string& search);

// The bottle of an admitted entry, none when its state has no bottle.
std::optional<Bottle> bottleFor(const Entry& entry, int category);

// One build of the shelf: its items in row order with their headers and x positions (scaled by
// the screen's shelf scale). Headers are compared within the build only: the first group or
// letter of a build always shows.
std::vector<Item> build(const std::vector<Entry>& entries, int category, const std::string& typedSearch, double scale);

// The tab bar's frame for a category.
inline int tabFrame(int category) { return category == kStarred ? 5 : category; }

// Whether group names go in the second header text (languages written in ideographs).
bool groupInSecondText(const std::string& language);

} // namespace shelf

// The row of bottles under the finger: its drag bounds, the scrollbar's thumb, the release and
// the glide after it. The row shows through a window 840 units wide whose left edge is x = 100.
struct ShelfRow {
    static constexpr double kWindow = 840;
    static constexpr double kLeft = 100;
    static constexpr double kMaxSpeed = 60;
    // A release faster than this (units per move) glides on.
    static constexpr double kFlick = 2;
    // The glide ends at or below this speed.
    static constexpr double kRest = 0.3;

    struct Bounds {
        double rightx; // the lowest x
        double leftx;  // the travel
    };
    // A row no wider than the window does not move.
    static Bounds bounds(double width);
    // The scrollbar's base: 0 at screen scale 1, -100 otherwise.
    static double thumbBase(double screenScale) { return screenScale == 1 ? 0 : -100; }
    // The thumb for a row position; at the base when the row cannot move.
    static double thumbAt(double x, double width, double base);
    // The row for a thumb position, kept within the row's bounds.
    static double rowAt(double thumb, double width, double base);
    // The glide speed a release starts with: 0 for a slow one, else the last step within ±60.
    static double releaseSpeed(double lastStep);

    // One frame of glide. onPage: the menu shows the shelf or the instruments page, where the
    // row is kept within [rightx, 100].
    struct Glide {
        double x;
        double speed;
        bool stopped;
    };
    static Glide glide(double x, double speed, double rightx, bool onPage);
};

} // namespace lab

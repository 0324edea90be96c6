#pragma once

#include <cstdint>

namespace movie {

// The tag codes of movie files, one name each (MovieTags.def).
enum class MovieTag : uint16_t {
#define GLIMT_MOVIE_TAG(code, name, description) name = code,
#include "shared/movieformat/MovieTags.def"
#undef GLIMT_MOVIE_TAG
};

// A code as the parser reads it (an int: negative values report an incomplete or a corrupt
// tag) against a name of the table.
constexpr bool operator==(int code, MovieTag tag) { return code == static_cast<int>(tag); }

// The name of a code in the table, or null for a code it does not list.
const char* movieTagName(int code);

} // namespace movie

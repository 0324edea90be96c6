/*
 * Names a tag code through a switch made from MovieTags.def; two rows sharing one code would not
 * compile.
 */
#include "shared/movieformat/MovieTags.h"

namespace movie {

const char* movieTagName(int code)
{
    switch (code) {
#define GLIMT_MOVIE_TAG(tagCode, name, description) \
    case tagCode:                                   \
        return #name;
#include "shared/movieformat/MovieTags.def"
#undef GLIMT_MOVIE_TAG
    default:
        return nullptr;
    }
}

} // namespace movie

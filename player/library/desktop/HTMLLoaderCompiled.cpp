// The compiled methods of HTMLLoader: this device renders no HTML in the display list, so the
// loader is an inert Sprite. Its getters answer fixed neutral values and its setters and
// methods do nothing (width and height read 0 whatever is set, and leave the node alone).

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

void makeHTMLLoaderClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_html_HTMLLoader, maker.made(classIndex_glimt_display_Sprite));
}

// HTMLPDFCapability.ERROR_INSTALLED_READER_NOT_FOUND and HTMLZKTCapability.ERROR_INSTALLED_PLAYER_NOT_FOUND.
constexpr int32_t kNoPdfReader = 3201;
constexpr int32_t kNoMoviePlayer = 3221;

int32_t glimt_html_HTMLLoader_static_get_pdfCapability(ClassClosure*, MethodEnv*)
{
    return kNoPdfReader;
}

int32_t glimt_html_HTMLLoader_static_get_zktCapability(ClassClosure*, MethodEnv*)
{
    return kNoMoviePlayer;
}

} // namespace pondrak::playerlib

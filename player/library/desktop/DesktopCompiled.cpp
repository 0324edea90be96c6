// The compiled methods of the desktop area: the IFilePromise interface, which the Loader's
// loadFilePromise reads.

#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"

namespace pondrak::playerlib {

void makeDesktopClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_desktop_IFilePromise, nullptr, api::display::ApiClass::IFilePromise);
}

} // namespace pondrak::playerlib

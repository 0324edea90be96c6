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

bool glimt_html_HTMLLoader_static_get_isSupported(ClassClosure*, MethodEnv*)
{
    return false;
}

int32_t glimt_html_HTMLLoader_static_get_pdfCapability(ClassClosure*, MethodEnv*)
{
    return kNoPdfReader;
}

int32_t glimt_html_HTMLLoader_static_get_zktCapability(ClassClosure*, MethodEnv*)
{
    return kNoMoviePlayer;
}

ScriptObject* glimt_html_HTMLLoader_static_createRootWindow(ClassClosure*, bool, ScriptObject*, bool, ScriptObject*, MethodEnv*)
{
    return nullptr;
}

Atom glimt_html_HTMLLoader_load(ScriptObject*, ::player::URLRequestObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLLoader_loadString(ScriptObject*, String*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLLoader_reload(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLLoader_cancelLoad(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLLoader_historyBack(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLLoader_historyForward(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLLoader_historyGo(ScriptObject*, int32_t, MethodEnv*)
{
    return undefinedAtom;
}

ScriptObject* glimt_html_HTMLLoader_getHistoryAt(ScriptObject*, uint32_t, MethodEnv*)
{
    return nullptr;
}

uint32_t glimt_html_HTMLLoader_get_historyLength(ScriptObject*, MethodEnv*)
{
    return 0;
}

uint32_t glimt_html_HTMLLoader_get_historyPosition(ScriptObject*, MethodEnv*)
{
    return 0;
}

Atom glimt_html_HTMLLoader_set_historyPosition(ScriptObject*, uint32_t, MethodEnv*)
{
    return undefinedAtom;
}

bool glimt_html_HTMLLoader_get_loaded(ScriptObject*, MethodEnv*)
{
    return false;
}

bool glimt_html_HTMLLoader_get_hasFocusableContent(ScriptObject*, MethodEnv*)
{
    return false;
}

bool glimt_html_HTMLLoader_get_navigateInSystemBrowser(ScriptObject*, MethodEnv*)
{
    return false;
}

Atom glimt_html_HTMLLoader_set_navigateInSystemBrowser(ScriptObject*, bool, MethodEnv*)
{
    return undefinedAtom;
}

bool glimt_html_HTMLLoader_get_paintsDefaultBackground(ScriptObject*, MethodEnv*)
{
    return false;
}

Atom glimt_html_HTMLLoader_set_paintsDefaultBackground(ScriptObject*, bool, MethodEnv*)
{
    return undefinedAtom;
}

bool glimt_html_HTMLLoader_get_placeLoadStringContentInApplicationSandbox(ScriptObject*, MethodEnv*)
{
    return false;
}

Atom glimt_html_HTMLLoader_set_placeLoadStringContentInApplicationSandbox(ScriptObject*, bool, MethodEnv*)
{
    return undefinedAtom;
}

bool glimt_html_HTMLLoader_get_authenticate(ScriptObject*, MethodEnv*)
{
    return false;
}

Atom glimt_html_HTMLLoader_set_authenticate(ScriptObject*, bool, MethodEnv*)
{
    return undefinedAtom;
}

bool glimt_html_HTMLLoader_get_cacheResponse(ScriptObject*, MethodEnv*)
{
    return false;
}

Atom glimt_html_HTMLLoader_set_cacheResponse(ScriptObject*, bool, MethodEnv*)
{
    return undefinedAtom;
}

bool glimt_html_HTMLLoader_get_useCache(ScriptObject*, MethodEnv*)
{
    return false;
}

Atom glimt_html_HTMLLoader_set_useCache(ScriptObject*, bool, MethodEnv*)
{
    return undefinedAtom;
}

bool glimt_html_HTMLLoader_get_manageCookies(ScriptObject*, MethodEnv*)
{
    return false;
}

Atom glimt_html_HTMLLoader_set_manageCookies(ScriptObject*, bool, MethodEnv*)
{
    return undefinedAtom;
}

double glimt_html_HTMLLoader_get_width(ScriptObject*, MethodEnv*)
{
    return 0;
}

Atom glimt_html_HTMLLoader_set_width(ScriptObject*, double, MethodEnv*)
{
    return undefinedAtom;
}

double glimt_html_HTMLLoader_get_height(ScriptObject*, MethodEnv*)
{
    return 0;
}

Atom glimt_html_HTMLLoader_set_height(ScriptObject*, double, MethodEnv*)
{
    return undefinedAtom;
}

double glimt_html_HTMLLoader_get_contentWidth(ScriptObject*, MethodEnv*)
{
    return 0;
}

double glimt_html_HTMLLoader_get_contentHeight(ScriptObject*, MethodEnv*)
{
    return 0;
}

double glimt_html_HTMLLoader_get_scrollH(ScriptObject*, MethodEnv*)
{
    return 0;
}

Atom glimt_html_HTMLLoader_set_scrollH(ScriptObject*, double, MethodEnv*)
{
    return undefinedAtom;
}

double glimt_html_HTMLLoader_get_scrollV(ScriptObject*, MethodEnv*)
{
    return 0;
}

Atom glimt_html_HTMLLoader_set_scrollV(ScriptObject*, double, MethodEnv*)
{
    return undefinedAtom;
}

double glimt_html_HTMLLoader_get_idleTimeout(ScriptObject*, MethodEnv*)
{
    return 0;
}

Atom glimt_html_HTMLLoader_set_idleTimeout(ScriptObject*, double, MethodEnv*)
{
    return undefinedAtom;
}

String* glimt_html_HTMLLoader_get_location(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

String* glimt_html_HTMLLoader_get_userAgent(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

Atom glimt_html_HTMLLoader_set_userAgent(ScriptObject*, String*, MethodEnv*)
{
    return undefinedAtom;
}

String* glimt_html_HTMLLoader_get_textEncodingOverride(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

Atom glimt_html_HTMLLoader_set_textEncodingOverride(ScriptObject*, String*, MethodEnv*)
{
    return undefinedAtom;
}

String* glimt_html_HTMLLoader_get_textEncodingFallback(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

Atom glimt_html_HTMLLoader_set_textEncodingFallback(ScriptObject*, String*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_html_HTMLLoader_get_window(ScriptObject*, MethodEnv*)
{
    return nullObjectAtom;
}

ScriptObject* glimt_html_HTMLLoader_get_htmlHost(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

Atom glimt_html_HTMLLoader_set_htmlHost(ScriptObject*, ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

player::ApplicationDomainObject* glimt_html_HTMLLoader_get_runtimeApplicationDomain(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

Atom glimt_html_HTMLLoader_set_runtimeApplicationDomain(ScriptObject*, ::player::ApplicationDomainObject*, MethodEnv*)
{
    return undefinedAtom;
}

} // namespace pondrak::playerlib

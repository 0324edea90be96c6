// The compiled methods of Bitmap: a display object whose node draws a BitmapData's pixels
// through the content the node is given (movie::BitmapContent).

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "movie/display/BitmapContent.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "movie/display/SObject.h"
#include "player/library/GeomSupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"

#include <cstring>

namespace pondrak::playerlib {

using movie::BitmapContent;
using api::display::BitmapDataObject;
using api::display::Field;
using movie::PixelSnapping;

namespace {

// The content of the Bitmap's node; null for an object whose node has other content.
BitmapContent* contentOf(ScriptObject* bitmap, MethodEnv* env)
{
    movie::SObject* node = nodeOf(bitmap, env);
    movie::DisplayObject* binding = node ? node->getDisplayObject() : nullptr;
    return binding ? dynamic_cast<BitmapContent*>(binding->content.get()) : nullptr;
}

constexpr const char* kSnappingNames[] = { "never", "always", "auto" };

} // namespace

Atom glimt_display_Bitmap_iinit(
    ScriptObject* receiver, BitmapDataObject* bitmapData, String* pixelSnapping, bool smoothing, MethodEnv* env)
{
    api::display::DisplayTree tree(eventsOf(env));
    tree.initDisplayObject(receiver);
    movie::SObject* node = tree.nodeOf(receiver);
    if (node && node->getDisplayObject() && !node->getDisplayObject()->content)
        node->getDisplayObject()->content = std::make_shared<BitmapContent>(*node);
    glimt_display_Bitmap_set_bitmapData(receiver, bitmapData, env);
    glimt_display_Bitmap_set_pixelSnapping(receiver, pixelSnapping, env);
    glimt_display_Bitmap_set_smoothing(receiver, smoothing, env);
    return undefinedAtom;
}

BitmapDataObject* glimt_display_Bitmap_get_bitmapData(ScriptObject* receiver, MethodEnv* env)
{
    return static_cast<BitmapDataObject*>(eventsOf(env).objectField(receiver, Field::BitmapBitmapData));
}

// A disposed BitmapData is taken and shows nothing; null shows an empty bitmap.
Atom glimt_display_Bitmap_set_bitmapData(ScriptObject* receiver, BitmapDataObject* value, MethodEnv* env)
{
    eventsOf(env).setField(receiver, Field::BitmapBitmapData, value ? value->toAtom() : nullObjectAtom);
    if (BitmapContent* content = contentOf(receiver, env))
        content->show(value);
    return undefinedAtom;
}

String* glimt_display_Bitmap_get_pixelSnapping(ScriptObject* receiver, MethodEnv* env)
{
    BitmapContent* content = contentOf(receiver, env);
    if (!content)
        return nullptr;
    return env->toplevel()->core()->internConstantStringLatin1(kSnappingNames[int(content->pixelSnapping())]);
}

Atom glimt_display_Bitmap_set_pixelSnapping(ScriptObject* receiver, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "pixelSnapping");
    BitmapContent* content = contentOf(receiver, env);
    if (!content)
        return undefinedAtom;
    int found = -1;
    {
        // Nothing with a destructor may live where the error is thrown.
        StackUTF8String name(value);
        for (int mode = 0; mode < 3 && found < 0; ++mode) {
            if (std::strcmp(name.c_str(), kSnappingNames[mode]) == 0)
                found = mode;
        }
    }
    if (found < 0)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, "pixelSnapping");
    content->setPixelSnapping(PixelSnapping(found));
    return undefinedAtom;
}

bool glimt_display_Bitmap_get_smoothing(ScriptObject* receiver, MethodEnv* env)
{
    BitmapContent* content = contentOf(receiver, env);
    return content && content->smoothing();
}

Atom glimt_display_Bitmap_set_smoothing(ScriptObject* receiver, bool value, MethodEnv* env)
{
    if (BitmapContent* content = contentOf(receiver, env))
        content->setSmoothing(value);
    return undefinedAtom;
}

} // namespace pondrak::playerlib

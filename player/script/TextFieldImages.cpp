/*
 * Gives an image tag in a text field a display object and lets the field size, place, mask, name
 * and remove it. create() tries a library class first and falls back to a Loader, then inserts the
 * object's node under the field's node. For a Loader the size comes later, when contentArrived
 * finds the image by its node and scales the content to the tag. Geometry is read and written
 * through the object's public script properties, inside runNative. Nodes are held weakly, so
 * methods check that the node still exists before using it.
 */
#include "player/script/TextFieldImages.h"

#include "api/display/DisplayNodes.h"
#include "api/display/EventSystem.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/EditTextField.h"
#include "movie/display/SObject.h"
#include "player/script/PlayerAvmCore.h"
#include "render/commands/GraphicsCommandList.h"
#include "text/fields/RichEdit.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>

namespace player {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::ScriptObject;

namespace {

pondrak::String* utf8String(PlayerAvmCore& core, const std::string& text)
{
    return core.newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

// An instance of the class, or null when constructing it throws (the error is dropped: the
// source is then loaded as a URL). Nothing with a destructor lives here: a throw jumps over it.
[[gnu::noinline]] ScriptObject* constructQuietly(PlayerAvmCore& core, pondrak::ClassClosure* cls)
{
    ScriptObject* made = nullptr;
    pondrak::ExceptionFrame frame;
    frame.beginTry(&core, pondrak::ExceptionFrame::CatchAllQuietly);
    if (setjmp(frame.jumpBuffer) == 0) {
        // Slot 0 is the receiver and is not counted, so a call without arguments still passes an
        // array of one.
        Atom argv[] = { pondrak::nullObjectAtom };
        Atom object = cls->construct(0, argv);
        if (pondrak::atomKind(object) == pondrak::kObjectType && !pondrak::isNullOrUndefined(object))
            made = static_cast<ScriptObject*>(pondrak::atomPointer(object));
        frame.endTry();
    } else {
        frame.beginCatch();
        // made is a plain local that may have changed since setjmp, so its value after the jump is
        // indeterminate and must be set again.
        made = nullptr;
    }
    return made;
}

// A Loader loading the source with the image's policy-file flag, through Loader.load and so
// through every check a script's load passes. A load the checks refuse throws to the running
// code's reporting; the Loader stays the image's display object, empty.
ScriptObject* startLoader(PlayerAvmCore& core, const textfields::ImageTag& image)
{
    pondrak::ClassClosure* loaderClass = core.playerClass(PlayerClass::Loader);
    pondrak::ClassClosure* requestClass = core.events().apiClass(ApiClass::URLRequest);
    pondrak::ClassClosure* contextClass = core.playerClass(PlayerClass::LoaderContext);
    if (!loaderClass || !requestClass)
        return nullptr;
    ScriptObject* loader = nullptr;
    core.runNative([&] {
        Atom noArguments[] = { pondrak::nullObjectAtom };
        // Stored before the request is built and load is called, so the Loader is still returned
        // when one of those steps throws.
        loader = static_cast<ScriptObject*>(pondrak::atomPointer(loaderClass->construct(0, noArguments)));
        Atom requestArguments[] = { pondrak::nullObjectAtom, utf8String(core, image.source)->toAtom() };
        Atom request = requestClass->construct(1, requestArguments);
        Atom context = pondrak::nullObjectAtom;
        // The context class is optional: without it load receives null, and the tag's policy-file
        // flag is not passed on.
        if (contextClass) {
            Atom contextArguments[] = { pondrak::nullObjectAtom, image.checkPolicyFile ? pondrak::trueAtom : pondrak::falseAtom };
            context = contextClass->construct(1, contextArguments);
        }
        pondrak::Toplevel* toplevel = core.toplevelOfObject(loader);
        Atom load = toplevel->getPublicProperty(loader->toAtom(), core.internStringLatin1("load"));
        Atom loadArguments[] = { loader->toAtom(), request, context };
        toplevel->callFunction(load, 2, loadArguments);
    });
    return loader;
}

} // namespace

// Tries the source as a class name only when it has no known extension and is not already marked
// as a URL. For a source "Logo", a class that yields a display object with a node gives a library
// image; a missing class, a throwing constructor or another kind of object leads to a Loader.
// Returns null when no node results.
std::unique_ptr<textfields::FieldImage> ScriptFieldImage::create(
    PlayerAvmCore& core, movie::SObject& field, textfields::ImageTag& image)
{
    api::display::EventSystem& events = core.events();
    ScriptObject* made = nullptr;
    bool library = false;
    if (!image.knownExtension && !image.loadAsURL) {
        if (pondrak::ClassClosure* cls = core.findMovieClass(image.source)) {
            core.runNative([&] { made = constructQuietly(core, cls); });
            library = made && events.isInstanceOf(made, ApiClass::DisplayObject) && events.displayNodes().nodeOf(made);
            if (!library)
                made = nullptr;
        }
        // Recorded in the tag itself, so a later call with the same tag goes straight to the
        // Loader and does not run the class's constructor again.
        image.loadAsURL = !library;
    }
    if (!made)
        made = startLoader(core, image);
    movie::SObject* node = made ? events.displayNodes().nodeOf(made) : nullptr;
    if (!node)
        return nullptr;
    if (image.hasId) {
        core.runNative([&] {
            pondrak::Toplevel* toplevel = core.toplevelOfObject(made);
            toplevel->setPublicProperty(made->toAtom(), core.internStringLatin1("name"), utf8String(core, image.id)->toAtom());
        });
    }
    // The child count as index puts the image after the field's present children. The insertion
    // comes before the wrapper is made because the wrapper holds the node only weakly.
    events.displayNodes().player().insertChild(node, &field, field.childCount(), false);
    field.markDirty(movie::SObject::changedFlag);
    return std::make_unique<ScriptFieldImage>(core, field, *node, library);
}

// Does nothing unless the Loader's parent is a text field with an image, not from the library,
// whose node is this one. Negative sizes count as 0, and the search ends at the first match.
void ScriptFieldImage::contentArrived(movie::SObject& loaderNode, int32_t width, int32_t height)
{
    movie::SObject* fieldNode = loaderNode.parent();
    movie::EditTextField* text = fieldNode ? fieldNode->editText() : nullptr;
    if (!text)
        return;
    textfields::RichEdit& field = text->field();
    for (const auto& image : field.images()) {
        auto* placed = dynamic_cast<ScriptFieldImage*>(image->displayObject.get());
        if (!placed || placed->node() != &loaderNode || placed->m_library)
            continue;
        int32_t naturalWidth = std::max(width, 0);
        int32_t naturalHeight = std::max(height, 0);
        placed->m_sized = true;
        if (field.imageLoaded(*image, naturalWidth, naturalHeight)) {
            // The tag's size wins: the content is scaled to it.
            placed->writeNumber("scaleX", naturalWidth ? double(image->width) / naturalWidth : 0.0);
            placed->writeNumber("scaleY", naturalHeight ? double(image->height) / naturalHeight : 0.0);
            field.positionImageX(*image);
            field.positionImageY(*image, 0);
        }
        fieldNode->markDirty(movie::SObject::changedFlag);
        return;
    }
}

ScriptFieldImage::ScriptFieldImage(PlayerAvmCore& core, movie::SObject& field, movie::SObject& node, bool library)
    : m_core(core)
    , m_field(field)
    , m_node(node.shared_from_this())
    , m_library(library)
{
}

// Leaves the image and mask nodes in the display list, since both are held weakly; remove() is
// what takes them out.
ScriptFieldImage::~ScriptFieldImage() = default;

ScriptObject* ScriptFieldImage::object() const
{
    movie::SObject* imageNode = node();
    return imageNode ? api::display::DisplayNodes::objectOf(imageNode) : nullptr;
}

// Gives 0 when the object is gone, and also when the property read throws before value is
// assigned.
double ScriptFieldImage::readNumber(const char* name) const
{
    double value = 0;
    ScriptObject* object = this->object();
    if (!object)
        return 0;
    m_core.runNative([&] {
        Atom atom = m_core.toplevelOfObject(object)->getPublicProperty(object->toAtom(), m_core.internStringLatin1(name));
        value = m_core.atomToNumber(atom);
    });
    return value;
}

void ScriptFieldImage::writeNumber(const char* name, double value)
{
    ScriptObject* object = this->object();
    if (!object)
        return;
    m_core.runNative([&] {
        m_core.toplevelOfObject(object)->setPublicProperty(
            object->toAtom(), m_core.internStringLatin1(name), m_core.doubleToAtom(value));
    });
}

namespace {

// Drops the fraction, so 12.9 becomes 12 and -0.5 becomes 0; NaN and infinities become 0. The
// clamp comes before the cast because converting an out-of-range double to an integer is
// undefined.
int32_t wholePixels(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

int32_t ScriptFieldImage::width() const
{
    return wholePixels(readNumber("width"));
}

int32_t ScriptFieldImage::height() const
{
    return wholePixels(readNumber("height"));
}

void ScriptFieldImage::setSize(int32_t width, int32_t height)
{
    writeNumber("width", width);
    writeNumber("height", height);
}

void ScriptFieldImage::setX(double x)
{
    writeNumber("x", x);
}

void ScriptFieldImage::setY(double y)
{
    writeNumber("y", y);
}

// Replaces any earlier mask with a new Shape of the given size. When the image's node, the Shape
// class or the Shape's node is absent, the image is left without a mask, as the old one is already
// gone.
void ScriptFieldImage::setMask(int32_t widthTwips, int32_t heightTwips)
{
    removeMask();
    movie::SObject* imageNode = node();
    pondrak::ClassClosure* shapeClass = m_core.events().apiClass(ApiClass::Shape);
    if (!imageNode || !shapeClass)
        return;
    ScriptObject* shape = nullptr;
    m_core.runNative([&] {
        Atom arguments[] = { pondrak::nullObjectAtom };
        shape = static_cast<ScriptObject*>(pondrak::atomPointer(shapeClass->construct(0, arguments)));
    });
    movie::SObject* maskNode = shape ? m_core.events().displayNodes().nodeOf(shape) : nullptr;
    if (!maskNode)
        return;
    movie::drawFieldImageMask(maskNode->ensureGraphicsCommandList(), widthTwips, heightTwips);
    // The mask becomes a child of the field, not of the image, so moving or scaling the image does
    // not carry the mask with it.
    m_core.events().displayNodes().player().insertChild(maskNode, &m_field, m_field.childCount(), false);
    imageNode->setMask(maskNode);
    maskNode->markDirty(movie::SObject::changedFlag);
    // Only a weak reference is kept; the field's child list is what holds the mask from here on.
    m_mask = maskNode->shared_from_this();
}

void ScriptFieldImage::removeMask()
{
    // The lock keeps the mask node alive through the steps below. With m_mask cleared at once, a
    // second call finds nothing and returns.
    std::shared_ptr<movie::SObject> maskNode = m_mask.lock();
    m_mask.reset();
    if (!maskNode)
        return;
    if (movie::SObject* imageNode = node())
        imageNode->setMask(nullptr);
    // A mask that no longer sits under this field is left where it is.
    if (maskNode->parent() == &m_field)
        m_core.events().displayNodes().player().removeObject(maskNode.get(), false);
}

// Reads the stored name field directly, without going through the script property as the geometry
// does. A missing object or a null name gives an empty string.
std::string ScriptFieldImage::name() const
{
    ScriptObject* image = object();
    pondrak::String* text
        = image ? m_core.atomToStringOrNull(m_core.events().field(image, api::display::Field::DisplayName)) : nullptr;
    if (!text)
        return std::string();
    pondrak::StackUTF8String utf8(text);
    return std::string(utf8.c_str(), size_t(utf8.length()));
}

void ScriptFieldImage::remove()
{
    // The mask goes first, while the image's node is still in place to have its mask reference
    // cleared.
    removeMask();
    movie::SObject* imageNode = node();
    // The image is taken out only while it is still the field's own child; one now under another
    // parent stays there. The field is marked dirty in either case.
    if (imageNode && imageNode->parent() == &m_field)
        m_core.events().displayNodes().player().removeObject(imageNode, false);
    m_field.markDirty(movie::SObject::changedFlag);
}

} // namespace player

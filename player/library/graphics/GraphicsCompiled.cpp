// The compiled methods of the player library's drawing interface: Graphics over the display
// node of its owner (a Sprite or a Shape), and the graphics-data classes.
//
// Script errors are thrown only once nothing with a destructor lives in these frames: the
// helpers that fill C++ containers return a GraphicsError, and the callers throw it.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "api/display/GraphicsObject.h"
#include "bitmap/Canvas.h"
#include "bitmap/SBitmapCore.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::GraphicsDataRecord;
using api::display::GraphicsError;
using api::display::GraphicsObject;
using api::display::ScriptMatrix;

namespace {

// A script string as Latin-1 text in the caller's buffer: null stays absent, and a longer or
// wider string becomes a name no parameter knows.
std::optional<std::string_view> nameOf(String* value, char (&buffer)[GraphicsObject::maximumNameLength + 1])
{
    // A null script string gives an absent optional, while an empty string gives a present, empty
    // name, so the callee can tell "not given" from "given as nothing".
    if (!value)
        return std::nullopt;
    // The length is checked before copying because the buffer holds maximumNameLength + 1
    // characters. An over-long string becomes "?", a view of a literal, and the buffer is left
    // untouched.
    int32_t length = value->length();
    if (length > int32_t(GraphicsObject::maximumNameLength))
        return std::string_view("?");
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = value->charAt(i);
        // Code 0 and codes above 0xFF can't be carried as one non-zero byte, so a single such
        // character rejects the whole string instead of being dropped or cut to its low byte.
        // Cutting could turn a foreign character into a known name: U+0172 would become 0x72, the
        // letter r.
        if (c == 0 || c > 0xFF)
            return std::string_view("?");
        buffer[i] = static_cast<char>(c);
    }
    // The view points into the caller's buffer and has no terminating zero. The caller must keep
    // that buffer alive, and not reuse it for another name, until the drawing call that takes the
    // view has returned.
    return std::string_view(buffer, size_t(length));
}

// Turns a GraphicsError into a script ArgumentError, and does nothing for an empty one. Callers
// pass the result of a finished drawing call or helper, so the helpers' vectors are already
// destroyed when the throw happens.
void throwIf(GraphicsError error, MethodEnv* env)
{
    if (!error)
        return;
    // An error that carries a name passes it on as the message's argument. One without a name uses
    // the overload that takes the id alone.
    if (error.name)
        env->toplevel()->throwArgumentError(error.id, error.name);
    env->toplevel()->throwArgumentError(error.id);
}

// The drawing of the graphics object's owner.
GraphicsObject drawingOf(ScriptObject* graphics, MethodEnv* env)
{
    // The graphics object holds no drawing itself: it holds its owner in "_owner", and the drawing
    // belongs to the owner's display node. The node is looked up again on every call, so nothing
    // here caches it. A null graphics object is passed on as a null owner.
    ScriptObject* owner = graphics ? objectField(graphics, "_owner") : nullptr;
    return GraphicsObject(nodeOf(owner, env));
}

// The owner's graphics object, made on first use.
ScriptObject* graphicsOf(ScriptObject* owner, MethodEnv* env)
{
    // The object is made once and kept in the owner's "_graphics" field, so repeated reads of the
    // property give the same script object.
    if (ScriptObject* made = objectField(owner, "_graphics"))
        return made;
    // The first slot of argv is the receiver, which isn't counted: the call passes 0 arguments
    // although the array has one element. The other construct calls below follow the same
    // convention.
    Atom argv[] = { nullObjectAtom };
    ScriptObject* graphics = api::display::objectOfAtom(eventsOf(env).apiClass(ApiClass::Graphics)->construct(0, argv));
    // The two fields link the pair in both directions. "_owner" is what drawingOf follows from the
    // graphics object to the node, and "_graphics" is what the check at the top finds next time.
    // Both have to be set before the object is handed out.
    setPrivateField(graphics, "_owner", owner->toAtom());
    setPrivateField(owner, "_graphics", graphics->toAtom());
    return graphics;
}

// A script Matrix by its properties; absent for null.
std::optional<ScriptMatrix> matrixOf(Atom value, MethodEnv* env)
{
    // The value is read by property name and its class isn't checked, so a plain object with a, b,
    // c, d, tx and ty works as well as a Matrix. The plain objects made by matrixObject below can
    // therefore be passed back in.
    ScriptObject* object = api::display::objectOfAtom(value);
    if (!object)
        return std::nullopt;
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    auto number = [&](const char* name) {
        // Both steps, reading the property and converting it to a number, can run script or throw,
        // for instance through a getter or a valueOf. Callers must hold nothing with a destructor
        // at this point.
        return core->atomToNumber(
            toplevel->getPublicProperty(object->toAtom(), core->internConstantStringLatin1(name)));
    };
    ScriptMatrix matrix;
    matrix.a = number("a");
    matrix.b = number("b");
    matrix.c = number("c");
    matrix.d = number("d");
    matrix.tx = number("tx");
    matrix.ty = number("ty");
    return matrix;
}

// An array's length and its first 16 elements, converted.
template <typename Element, typename Convert>
bool readArray(
    ArrayObject* array, uint32_t& count, Element (&out)[api::display::GradientArguments::maximumStops], Convert convert)
{
    // Returns false for a null array and leaves count and out as they were, so the caller's flag
    // separates a missing array from an empty one, which returns true with count 0.
    if (!array)
        return false;
    // The count is the full length, not the number of elements copied. An array of 20 gives count
    // 20 with out[0] to out[15] filled, so the callee can still see that the input was too long
    // and can compare the lengths of the three arrays.
    count = array->get_length();
    for (uint32_t i = 0; i < count && i < api::display::GradientArguments::maximumStops; ++i)
        out[i] = convert(array->getUintProperty(i));
    return true;
}

// The common path of beginGradientFill and lineGradientStyle, and of the gradient fill and stroke
// objects; isLine tells them apart. It gathers the script values into one GradientArguments and
// leaves judging them to GraphicsObject, whose error is thrown at the end.
void gradientStyle(ScriptObject* receiver, String* type, ArrayObject* colors, ArrayObject* alphas, ArrayObject* ratios,
    Atom matrix, String* spreadMethod, String* interpolationMethod, double focalPointRatio, bool isLine, MethodEnv* env)
{
    // Three separate buffers are needed because the three names are views that live in the
    // arguments together. They must stay in this frame until beginGradientFill has returned.
    AvmCore* core = env->toplevel()->core();
    char typeName[GraphicsObject::maximumNameLength + 1], spreadName[GraphicsObject::maximumNameLength + 1],
        interpolationName[GraphicsObject::maximumNameLength + 1];
    api::display::GradientArguments arguments;
    arguments.type = nameOf(type, typeName);
    // Colours go through a signed 32-bit integer and are then reinterpreted as unsigned, which
    // keeps the bits of values above 0x7FFFFFFF: 4294967295 becomes -1 and then 0xFFFFFFFF again.
    // Ratios use the same conversion but stay signed.
    auto toInt = [&](Atom value) { return AvmCore::doubleToInt32(core->atomToNumber(value)); };
    // The conversions may call script code, so the colours, alphas and ratios go to fixed arrays
    // inside the arguments and not to containers that own memory. A throw halfway leaves the
    // drawing as it was, since nothing has been passed to it yet.
    arguments.hasColors
        = readArray(colors, arguments.colorCount, arguments.colors, [&](Atom value) { return uint32_t(toInt(value)); });
    arguments.hasAlphas = readArray(
        alphas, arguments.alphaCount, arguments.alphas, [&](Atom value) { return core->atomToNumber(value); });
    arguments.hasRatios = readArray(ratios, arguments.ratioCount, arguments.ratios, toInt);
    arguments.matrix = matrixOf(matrix, env);
    arguments.spreadMethod = nameOf(spreadMethod, spreadName);
    arguments.interpolationMethod = nameOf(interpolationMethod, interpolationName);
    arguments.focalPointRatio = focalPointRatio;
    throwIf(drawingOf(receiver, env).beginGradientFill(arguments, isLine), env);
}

void bitmapStyle(ScriptObject* receiver, api::display::BitmapDataObject* bitmap, Atom matrix, bool repeat, bool smooth,
    bool isLine, MethodEnv* env)
{
    // The null check comes before the matrix is read, so a missing bitmap is reported even when
    // reading the matrix would throw too. The lines below use the pointer without another check
    // and rely on the throw not returning.
    if (!bitmap)
        env->toplevel()->throwArgumentError(kNullParameterError, "bitmap");
    // An absent placement, from a null matrix, is passed on as absent and not replaced by an
    // identity matrix here.
    std::optional<ScriptMatrix> placement = matrixOf(matrix, env);
    throwIf(drawingOf(receiver, env)
                .beginBitmapFill(bitmap->canvas(), bitmap->transparent(), placement, repeat, smooth, isLine),
        env);
}

// A typed vector passed where the declaration says Object; null for null, TypeError 1034 for
// anything else.
template <typename VectorObject> VectorObject* typedVectorOf(Atom value, BuiltinClassId kind, MethodEnv* env)
{
    // Null passes through as a null pointer, which the drawing helpers treat as "not given".
    ScriptObject* object = api::display::objectOfAtom(value);
    if (!object)
        return nullptr;
    // The parameters are declared as plain atoms, so any object can arrive here. The static_cast
    // below is valid only because this check has let through an instance of exactly the requested
    // vector kind or a subtype; a Vector.<Number> given for commands, or an Array, stops here.
    if (!object->traits()->isSubtypeOf(builtinClassOf(env, kind)->instanceTraits()))
        env->toplevel()->throwTypeError(kCheckTypeFailedError);
    return static_cast<VectorObject*>(object);
}

IntVectorObject* intVectorOf(Atom value, MethodEnv* env)
{
    return typedVectorOf<IntVectorObject>(value, BuiltinClassId::VectorInt, env);
}

DoubleVectorObject* numberVectorOf(Atom value, MethodEnv* env)
{
    return typedVectorOf<DoubleVectorObject>(value, BuiltinClassId::VectorDouble, env);
}

// Copies a script vector into a C++ one, converting each element to Element. The length is read
// once and out is resized to it, so an empty vector gives an empty container and earlier contents
// don't survive.
template <typename Vector, typename Element> void copyVector(Vector* vector, std::vector<Element>& out)
{
    // Elements are read directly as numbers, with no atom conversion, so no script can run and
    // change the vector during the loop.
    uint32_t length = vector->get_length();
    out.resize(length);
    for (uint32_t i = 0; i < length; ++i)
        out[i] = vector->elementAt(i);
}

// The containers live only here: no script code runs while they do.
GraphicsError drawPathOf(ScriptObject* receiver, IntVectorObject* commands, DoubleVectorObject* data,
    std::optional<std::string_view> winding, MethodEnv* env)
{
    // The vectors are destroyed when this function returns, and the error travels out as its
    // return value. Throwing from inside would break the rule that nothing with a destructor is
    // alive at that moment.
    std::vector<int32_t> commandValues;
    std::vector<double> dataValues;
    if (commands)
        copyVector(commands, commandValues);
    if (data)
        copyVector(data, dataValues);
    // A null vector is passed as nullptr and an empty one as a pointer to an empty container,
    // which keeps the two cases distinct for drawPath.
    return drawingOf(receiver, env)
        .drawPath(commands ? &commandValues : nullptr, data ? &dataValues : nullptr, winding);
}

// Works like drawPathOf for the three triangle inputs: copy what is given, draw, return the error
// for the caller to throw. No relation between the lengths of vertices, indices and uvtData is
// checked here.
GraphicsError drawTrianglesOf(ScriptObject* receiver, DoubleVectorObject* vertices, IntVectorObject* indices,
    DoubleVectorObject* uvtData, std::optional<std::string_view> culling, MethodEnv* env)
{
    std::vector<double> vertexValues, uvtValues;
    std::vector<int32_t> indexValues;
    if (vertices)
        copyVector(vertices, vertexValues);
    if (indices)
        copyVector(indices, indexValues);
    if (uvtData)
        copyVector(uvtData, uvtValues);
    return drawingOf(receiver, env)
        .drawTriangles(vertices ? &vertexValues : nullptr, indices ? &indexValues : nullptr,
            uvtData ? &uvtValues : nullptr, culling);
}

} // namespace

// --- glimt.display.Sprite and Shape: their graphics

ScriptObject* glimt_display_Sprite_get_graphics(ScriptObject* receiver, MethodEnv* env)
{
    return graphicsOf(receiver, env);
}

Atom glimt_display_Shape_iinit(ScriptObject* receiver, MethodEnv* env)
{
    // The base display object is set up first, then a node of kind Shape is created for the
    // receiver. That node is where the shape's graphics object later draws, reached through
    // nodeOf.
    api::display::DisplayTree(eventsOf(env)).initDisplayObject(receiver);
    eventsOf(env).displayNodes().createNode(receiver, movie::DisplayObject::Kind::Shape);
    return undefinedAtom;
}

ScriptObject* glimt_display_Shape_get_graphics(ScriptObject* receiver, MethodEnv* env)
{
    return graphicsOf(receiver, env);
}

// --- glimt.display.Graphics

Atom glimt_display_Graphics_clear(ScriptObject* receiver, MethodEnv* env)
{
    drawingOf(receiver, env).clear();
    return undefinedAtom;
}

Atom glimt_display_Graphics_beginFill(ScriptObject* receiver, uint32_t color, double alpha, MethodEnv* env)
{
    drawingOf(receiver, env).beginFill(color, alpha);
    return undefinedAtom;
}

Atom glimt_display_Graphics_beginGradientFill(ScriptObject* receiver, String* type, ArrayObject* colors,
    ArrayObject* alphas, ArrayObject* ratios, Atom matrix, String* spreadMethod, String* interpolationMethod,
    double focalPointRatio, MethodEnv* env)
{
    // The false selects the fill; lineGradientStyle below passes true with otherwise identical
    // arguments.
    gradientStyle(
        receiver, type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio, false, env);
    return undefinedAtom;
}

Atom glimt_display_Graphics_lineGradientStyle(ScriptObject* receiver, String* type, ArrayObject* colors,
    ArrayObject* alphas, ArrayObject* ratios, Atom matrix, String* spreadMethod, String* interpolationMethod,
    double focalPointRatio, MethodEnv* env)
{
    gradientStyle(
        receiver, type, colors, alphas, ratios, matrix, spreadMethod, interpolationMethod, focalPointRatio, true, env);
    return undefinedAtom;
}

Atom glimt_display_Graphics_beginBitmapFill(ScriptObject* receiver, api::display::BitmapDataObject* bitmap, Atom matrix,
    bool repeat, bool smooth, MethodEnv* env)
{
    // A null bitmap throws an ArgumentError from bitmapStyle, before the drawing is touched.
    bitmapStyle(receiver, bitmap, matrix, repeat, smooth, false, env);
    return undefinedAtom;
}

Atom glimt_display_Graphics_lineBitmapStyle(ScriptObject* receiver, api::display::BitmapDataObject* bitmap, Atom matrix,
    bool repeat, bool smooth, MethodEnv* env)
{
    bitmapStyle(receiver, bitmap, matrix, repeat, smooth, true, env);
    return undefinedAtom;
}

Atom glimt_display_Graphics_lineStyle(ScriptObject* receiver, double thickness, uint32_t color, double alpha,
    bool pixelHinting, String* scaleMode, String* caps, String* joints, double miterLimit, MethodEnv* env)
{
    // One buffer per name, since the three views are alive together during the call. With a shared
    // buffer the last name converted would overwrite the other two. Null strings arrive as absent
    // names.
    char scaleName[GraphicsObject::maximumNameLength + 1], capsName[GraphicsObject::maximumNameLength + 1],
        jointsName[GraphicsObject::maximumNameLength + 1];
    // No error is looked at here: an unknown scale mode, caps or joints name reaches lineStyle as
    // its text or as "?", and any handling of it is up to that method.
    drawingOf(receiver, env)
        .lineStyle(thickness, color, alpha, pixelHinting, nameOf(scaleMode, scaleName), nameOf(caps, capsName),
            nameOf(joints, jointsName), miterLimit);
    return undefinedAtom;
}

Atom glimt_display_Graphics_moveTo(ScriptObject* receiver, double x, double y, MethodEnv* env)
{
    // The point-by-point methods, from here to cubicCurveTo, pass their numbers through unchanged,
    // NaN and infinities included, and throw nothing of their own.
    drawingOf(receiver, env).moveTo(x, y);
    return undefinedAtom;
}

Atom glimt_display_Graphics_lineTo(ScriptObject* receiver, double x, double y, MethodEnv* env)
{
    drawingOf(receiver, env).lineTo(x, y);
    return undefinedAtom;
}

Atom glimt_display_Graphics_curveTo(
    ScriptObject* receiver, double controlX, double controlY, double anchorX, double anchorY, MethodEnv* env)
{
    drawingOf(receiver, env).curveTo(controlX, controlY, anchorX, anchorY);
    return undefinedAtom;
}

Atom glimt_display_Graphics_cubicCurveTo(ScriptObject* receiver, double controlX1, double controlY1, double controlX2,
    double controlY2, double anchorX, double anchorY, MethodEnv* env)
{
    drawingOf(receiver, env).cubicCurveTo(controlX1, controlY1, controlX2, controlY2, anchorX, anchorY);
    return undefinedAtom;
}

Atom glimt_display_Graphics_drawRect(
    ScriptObject* receiver, double x, double y, double width, double height, MethodEnv* env)
{
    // Unlike moveTo and lineTo, the methods that draw a complete figure return a GraphicsError,
    // which must go through throwIf; dropping it would hide the failure from the script.
    throwIf(drawingOf(receiver, env).drawRect(x, y, width, height), env);
    return undefinedAtom;
}

Atom glimt_display_Graphics_drawRoundRect(ScriptObject* receiver, double x, double y, double width, double height,
    double ellipseWidth, double ellipseHeight, MethodEnv* env)
{
    throwIf(drawingOf(receiver, env).drawRoundRect(x, y, width, height, ellipseWidth, ellipseHeight), env);
    return undefinedAtom;
}

Atom glimt_display_Graphics_drawRoundRectComplex(ScriptObject* receiver, double x, double y, double width,
    double height, double topLeftRadius, double topRightRadius, double bottomLeftRadius, double bottomRightRadius,
    MethodEnv* env)
{
    throwIf(drawingOf(receiver, env)
                .drawRoundRectComplex(
                    x, y, width, height, topLeftRadius, topRightRadius, bottomLeftRadius, bottomRightRadius),
        env);
    return undefinedAtom;
}

Atom glimt_display_Graphics_drawCircle(ScriptObject* receiver, double x, double y, double radius, MethodEnv* env)
{
    throwIf(drawingOf(receiver, env).drawCircle(x, y, radius), env);
    return undefinedAtom;
}

Atom glimt_display_Graphics_drawEllipse(
    ScriptObject* receiver, double x, double y, double width, double height, MethodEnv* env)
{
    throwIf(drawingOf(receiver, env).drawEllipse(x, y, width, height), env);
    return undefinedAtom;
}

Atom glimt_display_Graphics_endFill(ScriptObject* receiver, MethodEnv* env)
{
    drawingOf(receiver, env).endFill();
    return undefinedAtom;
}

Atom glimt_display_Graphics_drawPath(ScriptObject* receiver, Atom commands, Atom data, String* winding, MethodEnv* env)
{
    char windingName[GraphicsObject::maximumNameLength + 1];
    // Both vectors are type-checked before any C++ container exists and before anything is drawn,
    // so a wrong type throws the TypeError with the drawing unchanged.
    IntVectorObject* commandVector = intVectorOf(commands, env);
    DoubleVectorObject* dataVector = numberVectorOf(data, env);
    // The order matters: drawPathOf returns first, which frees its copies, and only then does
    // throwIf raise the error. windingName belongs to this frame, so the name stays valid
    // throughout the call.
    throwIf(drawPathOf(receiver, commandVector, dataVector, nameOf(winding, windingName), env), env);
    return undefinedAtom;
}

Atom glimt_display_Graphics_drawTriangles(
    ScriptObject* receiver, Atom vertices, Atom indices, Atom uvtData, String* culling, MethodEnv* env)
{
    char cullingName[GraphicsObject::maximumNameLength + 1];
    // The same pattern as drawPath: check the types of the three vectors first, then copy and draw
    // in the helper, then throw. Null is accepted by these checks for each of them.
    DoubleVectorObject* vertexVector = numberVectorOf(vertices, env);
    IntVectorObject* indexVector = intVectorOf(indices, env);
    DoubleVectorObject* uvtVector = numberVectorOf(uvtData, env);
    throwIf(drawTrianglesOf(receiver, vertexVector, indexVector, uvtVector, nameOf(culling, cullingName), env), env);
    return undefinedAtom;
}

Atom glimt_display_Graphics_copyFrom(ScriptObject* receiver, ScriptObject* sourceGraphics, MethodEnv* env)
{
    // Both graphics objects are resolved to the nodes of their owners and the copy is made from
    // node to node. The script objects themselves, and their "_owner" links, stay as they are.
    ScriptObject* sourceOwner = sourceGraphics ? objectField(sourceGraphics, "_owner") : nullptr;
    movie::SObject* source = nodeOf(sourceOwner, env);
    drawingOf(receiver, env).copyFrom(source);
    return undefinedAtom;
}

// --- Graphics data drawn

Atom glimt_display_Graphics_beginFillObject(ScriptObject* receiver, ScriptObject* fill, MethodEnv* env)
{
    // Finds out the class of the fill and forwards its stored fields to the same code that the
    // direct methods use, with isLine false. Null and objects of any class not tested here are
    // ignored without an error.
    api::display::EventSystem& events = eventsOf(env);
    if (!fill)
        return undefinedAtom;
    // The colour field is read as a double and taken through a signed integer so that high colours
    // keep their bits: 4278190080 becomes -16777216 and then 0xFF000000.
    if (events.isInstanceOf(fill, ApiClass::GraphicsSolidFill)) {
        drawingOf(receiver, env)
            .beginFill(
                uint32_t(AvmCore::doubleToInt32(fieldValue<double>(fill, "color", env))), fieldValue<double>(fill, "alpha", env));
    } else if (events.isInstanceOf(fill, ApiClass::GraphicsGradientFill)) {
        // The names with an underscore are the backing fields written by the constructors further
        // down; a renamed field has to be changed there, here and in fillObject together. The
        // casts rely on the three fields holding an Array or null, which is what the constructor
        // and fillObject store.
        gradientStyle(receiver, fieldValue<String*>(fill, "_type", env), static_cast<ArrayObject*>(objectField(fill, "colors")),
            static_cast<ArrayObject*>(objectField(fill, "alphas")),
            static_cast<ArrayObject*>(objectField(fill, "ratios")), privateField(fill, "matrix"),
            fieldValue<String*>(fill, "_spreadMethod", env), fieldValue<String*>(fill, "_interpolationMethod", env),
            fieldValue<double>(fill, "focalPointRatio", env), false, env);
    } else if (events.isInstanceOf(fill, ApiClass::GraphicsBitmapFill)) {
        // The object may have been made without a bitmap, since its constructor stores null for
        // that. In that case the ArgumentError is raised here, when the fill is drawn, and not at
        // construction.
        bitmapStyle(receiver, static_cast<api::display::BitmapDataObject*>(objectField(fill, "bitmapData")),
            privateField(fill, "matrix"), booleanField(fill, "repeat"), booleanField(fill, "smooth"),
            false, env);
    } else if (events.isInstanceOf(fill, ApiClass::GraphicsEndFill)) {
        drawingOf(receiver, env).endFill();
    } else if (events.isInstanceOf(fill, ApiClass::GraphicsShaderFill)) {
        glimt_display_Graphics_beginShaderFill(receiver, nullObjectAtom, nullObjectAtom, env);
    }
    return undefinedAtom;
}

Atom glimt_display_Graphics_beginStrokeObject(ScriptObject* receiver, ScriptObject* stroke, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    // Anything that isn't a GraphicsStroke, null included, leaves the drawing and the current line
    // style alone.
    if (!stroke || !events.isInstanceOf(stroke, ApiClass::GraphicsStroke))
        return undefinedAtom;
    // The stroke's look comes from this nested fill, which may be null. Its class decides the
    // colour and alpha given to lineStyle and whether a gradient or bitmap follows.
    ScriptObject* fill = objectField(stroke, "fill");
    if (fill && events.isInstanceOf(fill, ApiClass::GraphicsShaderFill))
        glimt_display_Graphics_lineShaderStyle(receiver, nullObjectAtom, nullObjectAtom, env);
    // Only a solid fill supplies a colour and alpha. For other fills, or none, the line is opaque
    // black: colour 0, alpha 1.0. A stroke of thickness 3 with no fill therefore becomes
    // lineStyle(3, 0, 1.0, ...).
    bool solid = fill && events.isInstanceOf(fill, ApiClass::GraphicsSolidFill);
    glimt_display_Graphics_lineStyle(receiver, fieldValue<double>(stroke, "thickness", env),
        solid ? uint32_t(AvmCore::doubleToInt32(fieldValue<double>(fill, "color", env))) : 0,
        solid ? fieldValue<double>(fill, "alpha", env) : 1.0, booleanField(stroke, "pixelHinting"),
        fieldValue<String*>(stroke, "_scaleMode", env), fieldValue<String*>(stroke, "_caps", env), fieldValue<String*>(stroke, "_joints", env),
        fieldValue<double>(stroke, "miterLimit", env), env);
    // The line style has already been set with the stroke's thickness, caps and joints; the
    // gradient or bitmap is applied to it afterwards, with isLine true. Keep this order, as
    // lineStyle is given the plain colour.
    if (fill && events.isInstanceOf(fill, ApiClass::GraphicsGradientFill)) {
        gradientStyle(receiver, fieldValue<String*>(fill, "_type", env), static_cast<ArrayObject*>(objectField(fill, "colors")),
            static_cast<ArrayObject*>(objectField(fill, "alphas")),
            static_cast<ArrayObject*>(objectField(fill, "ratios")), privateField(fill, "matrix"),
            fieldValue<String*>(fill, "_spreadMethod", env), fieldValue<String*>(fill, "_interpolationMethod", env),
            fieldValue<double>(fill, "focalPointRatio", env), true, env);
    } else if (fill && events.isInstanceOf(fill, ApiClass::GraphicsBitmapFill)) {
        bitmapStyle(receiver, static_cast<api::display::BitmapDataObject*>(objectField(fill, "bitmapData")),
            privateField(fill, "matrix"), booleanField(fill, "repeat"), booleanField(fill, "smooth"),
            true, env);
    }
    return undefinedAtom;
}

Atom glimt_display_Graphics_drawPathObject(ScriptObject* receiver, ScriptObject* path, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    // The stored vectors are passed on as raw atoms, and drawPath or drawTriangles checks their
    // types. The constructors of the path classes store them unchecked, so this is where a wrong
    // vector is noticed. Other classes and null are ignored.
    if (path && events.isInstanceOf(path, ApiClass::GraphicsPath)) {
        glimt_display_Graphics_drawPath(
            receiver, privateField(path, "commands"), privateField(path, "data"), fieldValue<String*>(path, "_winding", env), env);
    } else if (path && events.isInstanceOf(path, ApiClass::GraphicsTrianglePath)) {
        glimt_display_Graphics_drawTriangles(receiver, privateField(path, "vertices"), privateField(path, "indices"),
            privateField(path, "uvtData"), fieldValue<String*>(path, "_culling", env), env);
    }
    return undefinedAtom;
}

// Any list of graphics data: a vector or an array.
Atom glimt_display_Graphics_drawGraphicsData(ScriptObject* receiver, Atom data, MethodEnv* env)
{
    ScriptObject* graphicsData = api::display::objectOfAtom(data);
    if (!graphicsData)
        return undefinedAtom;
    api::display::EventSystem& events = eventsOf(env);
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    // Reading "length" and indexing by number are all that is asked of the list, which is why
    // vectors and arrays share one path. An object without that property gives undefined, hence
    // NaN, and is treated as empty.
    double count = core->atomToNumber(toplevel->getPublicProperty(data, core->internConstantStringLatin1("length")));
    // The comparison is false for NaN as well as for 0 and negative numbers, so these give length
    // 0. Larger values are capped at the greatest uint32_t before the cast, which would otherwise
    // be undefined; 2.7 becomes 2.
    uint32_t length = count > 0 ? uint32_t(std::min(count, 4294967295.0)) : 0;
    // The items are applied in list order, since fills and strokes set up the state that later
    // paths are drawn with. The length was read once, so items appended while the loop runs aren't
    // visited.
    for (uint32_t i = 0; i < length; ++i) {
        ScriptObject* item = api::display::objectOfAtom(graphicsData->getUintProperty(i));
        if (!item)
            continue;
        // Strokes and paths are picked out here, and everything else goes to beginFillObject,
        // which ignores classes it doesn't know. An error in one item stops the loop, and the
        // items before it remain drawn.
        if (events.isInstanceOf(item, ApiClass::GraphicsStroke))
            glimt_display_Graphics_beginStrokeObject(receiver, item, env);
        else if (events.isInstanceOf(item, ApiClass::GraphicsPath)
            || events.isInstanceOf(item, ApiClass::GraphicsTrianglePath))
            glimt_display_Graphics_drawPathObject(receiver, item, env);
        else
            glimt_display_Graphics_beginFillObject(receiver, item, env);
    }
    return undefinedAtom;
}

// --- Graphics data read back

namespace {

// Makes a graphics-data object by constructing its class with no arguments; the caller then
// overwrites the private fields it has values for. The rest keep what the constructor gave them.
ScriptObject* makeData(ApiClass cls, MethodEnv* env)
{
    Atom argv[] = { nullObjectAtom };
    return api::display::objectOfAtom(eventsOf(env).apiClass(cls)->construct(0, argv));
}

ArrayObject* arrayOf(uint32_t count, const std::function<Atom(uint32_t)>& element, MethodEnv* env)
{
    // The array starts empty and grows by being written at 0, 1, 2 and so on, so its length ends
    // up equal to count, and a count of 0 gives an empty array rather than null. The callback is
    // used only during this call, so it may capture locals by reference.
    ArrayObject* array = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    for (uint32_t i = 0; i < count; ++i)
        array->setUintProperty(i, element(i));
    return array;
}

ScriptObject* matrixObject(const ScriptMatrix& m, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    Atom argv[] = { nullObjectAtom };
    // The result is a plain Object with six public number properties, not an instance of a Matrix
    // class. matrixOf asks for the same six names, so a matrix read back can be used for drawing
    // again.
    ScriptObject* object = api::display::objectOfAtom(builtinClassOf(env, BuiltinClassId::Object)->construct(0, argv));
    const std::pair<const char*, double> values[]
        = { { "a", m.a }, { "b", m.b }, { "c", m.c }, { "d", m.d }, { "tx", m.tx }, { "ty", m.ty } };
    for (const auto& [name, value] : values)
        toplevel->setPublicProperty(
            object->toAtom(), core->internConstantStringLatin1(name), core->doubleToAtom(value));
    return object;
}

Atom stringAtom(const char* text, MethodEnv* env)
{
    return env->toplevel()->core()->internConstantStringLatin1(text)->toAtom();
}

// A fill record as its graphics-data object.
ScriptObject* fillObject(const GraphicsDataRecord& record, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // Handles the three kinds of record that describe a fill and returns null for the rest, which
    // is why callers test the result before using it.
    switch (record.kind) {
    case GraphicsDataRecord::Kind::SolidFill: {
        ScriptObject* fill = makeData(ApiClass::GraphicsSolidFill, env);
        setPrivateField(fill, "color", AvmCore::uintToAtom(record.color));
        setPrivateField(fill, "alpha", core->doubleToAtom(record.alpha));
        return fill;
    }
    case GraphicsDataRecord::Kind::GradientFill: {
        ScriptObject* fill = makeData(ApiClass::GraphicsGradientFill, env);
        // The number of colours sets the length of all three arrays. The record must hold at least
        // as many alphas and ratios, because they are indexed without a check.
        uint32_t count = uint32_t(record.colors.size());
        setPrivateField(fill, "_type", stringAtom(record.linear ? "linear" : "radial", env));
        setPrivateField(fill, "colors",
            arrayOf(
                count, [&](uint32_t i) { return core->uintToAtom(record.colors[i]); }, env)
                ->toAtom());
        setPrivateField(fill, "alphas",
            arrayOf(
                count, [&](uint32_t i) { return core->doubleToAtom(record.alphas[i]); }, env)
                ->toAtom());
        setPrivateField(fill, "ratios",
            arrayOf(
                count, [&](uint32_t i) { return AvmCore::intToAtom(record.ratios[i]); }, env)
                ->toAtom());
        setPrivateField(fill, "matrix", matrixObject(record.matrix, env)->toAtom());
        setPrivateField(fill, "_spreadMethod", stringAtom(record.spreadMethod, env));
        setPrivateField(fill, "_interpolationMethod", stringAtom(record.interpolationMethod, env));
        setPrivateField(fill, "focalPointRatio", core->doubleToAtom(record.focalPointRatio));
        return fill;
    }
    case GraphicsDataRecord::Kind::BitmapFill: {
        // The pixels go to a new BitmapData of the same size.
        glimt::bitmap::SBitmapCore& pixels = *record.pixels;
        // Here construct is given 2 for width and height; the leading null atom is the receiver
        // slot and isn't counted.
        Atom argv[] = { nullObjectAtom, AvmCore::intToAtom(pixels.getWidth()), AvmCore::intToAtom(pixels.getHeight()) };
        auto* bitmap = static_cast<api::display::BitmapDataObject*>(
            api::display::objectOfAtom(eventsOf(env).apiClass(ApiClass::BitmapData)->construct(2, argv)));
        // The copy happens only if the new bitmap has a canvas and it can be locked. Otherwise the
        // fill still gets the new bitmap, without the pixels.
        if (glimt::bitmap::Canvas* canvas = bitmap->canvas(); canvas && canvas->lock(nullptr)) {
            pixels.lockBits(false);
            // Both heights, and below both widths, bound the copy, so neither buffer is overrun if
            // the sizes differ.
            for (int32_t y = 0; y < pixels.getHeight() && y < canvas->height(); ++y) {
                // Each side uses its own row stride, as rows may be padded differently. The stride
                // is widened to ptrdiff_t before the multiplication, so the offset of a late row
                // in a large bitmap doesn't overflow 32 bits.
                const uint8_t* from = pixels.getBits() + ptrdiff_t(pixels.rowBytes()) * y;
                uint8_t* to = canvas->getBits() + ptrdiff_t(canvas->getRowBytes()) * y;
                // Pixels are 4 bytes, so a row 100 pixels wide copies 400 bytes and leaves any
                // padding after them alone.
                std::memcpy(to, from, size_t(std::min(pixels.getWidth(), canvas->width())) * 4);
            }
            // Every lock taken above is released here, and nothing between the locks and this
            // point returns early.
            pixels.unlockBits();
            canvas->unlock(0);
        }
        ScriptObject* fill = makeData(ApiClass::GraphicsBitmapFill, env);
        setPrivateField(fill, "bitmapData", bitmap->toAtom());
        setPrivateField(fill, "matrix", matrixObject(record.matrix, env)->toAtom());
        setPrivateField(fill, "repeat", record.repeat ? trueAtom : falseAtom);
        setPrivateField(fill, "smooth", record.smooth ? trueAtom : falseAtom);
        return fill;
    }
    default:
        // Strokes, paths and end records aren't fills.
        return nullptr;
    }
}

void pushData(ObjectVectorObject* result, ScriptObject* item)
{
    Atom value = item->toAtom();
    result->push(&value, 1);
}

// The records live only here; the objects made from them run compiled constructors that do
// not throw.
void pushRecords(ScriptObject* receiver, ObjectVectorObject* result, bool recurse, MethodEnv* env)
{
    std::vector<GraphicsDataRecord> records;
    // The records are flat and in drawing order; a stroke and the fill that colours it are two
    // neighbouring entries, joined again in the loop below.
    drawingOf(receiver, env).readGraphicsData(records, recurse);
    AvmCore* core = env->toplevel()->core();
    for (size_t i = 0; i < records.size(); ++i) {
        const GraphicsDataRecord& record = records[i];
        switch (record.kind) {
        case GraphicsDataRecord::Kind::EndFill:
            pushData(result, makeData(ApiClass::GraphicsEndFill, env));
            break;
        case GraphicsDataRecord::Kind::EndStroke: {
            ScriptObject* stroke = makeData(ApiClass::GraphicsStroke, env);
            // A stroke with NaN as its thickness stands for the end of a line style. Passed back
            // to drawGraphicsData, it reaches lineStyle with the NaN unchanged.
            setPrivateField(stroke, "thickness", core->doubleToAtom(std::nan("")));
            pushData(result, stroke);
            break;
        }
        case GraphicsDataRecord::Kind::Stroke: {
            ScriptObject* stroke = makeData(ApiClass::GraphicsStroke, env);
            setPrivateField(stroke, "thickness", core->doubleToAtom(record.thickness));
            // Caps are written only when the record names them; otherwise the value from the
            // constructor stays.
            if (record.caps)
                setPrivateField(stroke, "_caps", stringAtom(record.caps, env));
            // A fill record marked forStroke belongs to the stroke just before it. It becomes the
            // stroke's "fill" field and the extra increment skips it, so it isn't pushed a second
            // time as an area fill. The records Stroke, SolidFill with forStroke, Path give two
            // items: a stroke holding the fill, and a path.
            if (i + 1 < records.size() && records[i + 1].forStroke) {
                if (ScriptObject* fill = fillObject(records[i + 1], env))
                    setPrivateField(stroke, "fill", fill->toAtom());
                ++i;
            }
            pushData(result, stroke);
            break;
        }
        case GraphicsDataRecord::Kind::Path: {
            // The vectors are created at their final length and then filled by index. The command
            // and data vectors have lengths of their own, as one command may use several
            // coordinates.
            auto* commands = static_cast<IntVectorClass*>(builtinClassOf(env, BuiltinClassId::VectorInt))
                                 ->newVector(uint32_t(record.commands.size()));
            for (uint32_t k = 0; k < record.commands.size(); ++k)
                commands->setUintProperty(k, AvmCore::intToAtom(record.commands[k]));
            auto* data = static_cast<DoubleVectorClass*>(builtinClassOf(env, BuiltinClassId::VectorDouble))
                             ->newVector(uint32_t(record.data.size()));
            for (uint32_t k = 0; k < record.data.size(); ++k)
                data->setUintProperty(k, core->doubleToAtom(record.data[k]));
            ScriptObject* path = makeData(ApiClass::GraphicsPath, env);
            setPrivateField(path, "commands", commands->toAtom());
            setPrivateField(path, "data", data->toAtom());
            // The record's flag is turned back into the winding name that the GraphicsPath stores,
            // so the path can be drawn again through drawPathObject.
            setPrivateField(path, "_winding", stringAtom(record.nonZero ? "nonZero" : "evenOdd", env));
            pushData(result, path);
            break;
        }
        default:
            // The fill kinds all end up here. A kind that fillObject doesn't know gives null and
            // adds nothing to the result.
            if (ScriptObject* fill = fillObject(record, env))
                pushData(result, fill);
            break;
        }
    }
}

} // namespace

// FIXME: with recurse every descendant is read: there are no security domains to keep apart yet.
Atom glimt_display_Graphics_private_nativeGetGraphicsData(
    ScriptObject* receiver, Atom result, bool recurse, MethodEnv* env)
{
    // Any vector of objects takes the items (Vector.<IGraphicsData> is one).
    if (auto* vector = dynamic_cast<ObjectVectorObject*>(api::display::objectOfAtom(result)))
        pushRecords(receiver, vector, recurse, env);
    // A result that is null, or a vector of numbers or another object, fails the cast, and the
    // method returns without pushing or throwing.
    return undefinedAtom;
}

Atom glimt_display_Graphics_readGraphicsData(ScriptObject* receiver, bool recurse, MethodEnv* env)
{
    // Vector.<IGraphicsData>.
    Atom element = eventsOf(env).apiClass(ApiClass::IGraphicsData)->toAtom();
    // The typed vector class is obtained by applying the element class to the generic Vector
    // class, with 1 as the number of type arguments. The new vector starts empty and is filled by
    // the native method above, whose cast accepts it because it's a vector of objects.
    auto* vectorClass = static_cast<VectorClass*>(builtinClassOf(env, BuiltinClassId::Vector));
    auto* typed = static_cast<ObjectVectorClass*>(api::display::objectOfAtom(vectorClass->applyTypeArgs(1, &element)));
    ObjectVectorObject* result = typed->newVector();
    glimt_display_Graphics_private_nativeGetGraphicsData(receiver, result->toAtom(), recurse, env);
    return result->toAtom();
}

// --- The graphics-data classes: compiled constructors write every default themselves.

Atom glimt_display_GraphicsSolidFill_iinit(ScriptObject* receiver, uint32_t color, double alpha, MethodEnv* env)
{
    // The field names and atom kinds match those that fillObject writes and beginFillObject reads.
    // The colour is stored as an unsigned number, so 0xFF000000 stays positive.
    setPrivateField(receiver, "color", AvmCore::uintToAtom(color));
    setPrivateField(receiver, "alpha", env->toplevel()->core()->doubleToAtom(alpha));
    return undefinedAtom;
}

Atom glimt_display_GraphicsGradientFill_iinit(ScriptObject* receiver, String* type, ArrayObject* colors,
    ArrayObject* alphas, ArrayObject* ratios, Atom matrix, Atom spreadMethod, String* interpolationMethod,
    double focalPointRatio, MethodEnv* env)
{
    // Absent strings are stored as the null string atom and absent objects as the null object
    // atom. No value is checked here: bad names or arrays of unequal length are stored as they are
    // and first reach GraphicsObject when the fill is drawn.
    setPrivateField(receiver, "_type", type ? type->toAtom() : nullStringAtom);
    setPrivateField(receiver, "colors", colors ? colors->toAtom() : nullObjectAtom);
    setPrivateField(receiver, "alphas", alphas ? alphas->toAtom() : nullObjectAtom);
    setPrivateField(receiver, "ratios", ratios ? ratios->toAtom() : nullObjectAtom);
    setPrivateField(receiver, "matrix", matrix);
    // This argument comes as an untyped atom, unlike the other names, so it's converted to a
    // string here, with null kept as null. It has to end up as a string or null because
    // beginFillObject reads the field as a String.
    String* spread = env->toplevel()->core()->atomToStringOrNull(spreadMethod);
    setPrivateField(receiver, "_spreadMethod", spread ? spread->toAtom() : nullStringAtom);
    setPrivateField(
        receiver, "_interpolationMethod", interpolationMethod ? interpolationMethod->toAtom() : nullStringAtom);
    setPrivateField(receiver, "focalPointRatio", env->toplevel()->core()->doubleToAtom(focalPointRatio));
    return undefinedAtom;
}

Atom glimt_display_GraphicsBitmapFill_iinit(ScriptObject* receiver, api::display::BitmapDataObject* bitmapData,
    Atom matrix, bool repeat, bool smooth, MethodEnv*)
{
    // A null bitmap is allowed here and is stored as null. The object keeps a reference to the
    // bitmap, so pixels changed later are the ones used when the fill is drawn.
    setPrivateField(receiver, "bitmapData", bitmapData ? bitmapData->toAtom() : nullObjectAtom);
    setPrivateField(receiver, "matrix", matrix);
    setPrivateField(receiver, "repeat", booleanAtom(repeat));
    setPrivateField(receiver, "smooth", booleanAtom(smooth));
    return undefinedAtom;
}

Atom glimt_display_GraphicsShaderFill_iinit(ScriptObject* receiver, Atom shader, Atom matrix, MethodEnv*)
{
    // Both values are only stored. beginFillObject recognises the class but passes null atoms on
    // instead of reading these fields.
    setPrivateField(receiver, "shader", shader);
    setPrivateField(receiver, "matrix", matrix);
    return undefinedAtom;
}

Atom glimt_display_GraphicsPath_iinit(ScriptObject* receiver, Atom commands, Atom data, String* winding, MethodEnv*)
{
    // The vectors are stored by reference and unchecked, so a script may go on changing them until
    // the path is drawn. Their types are tested then, by intVectorOf and numberVectorOf.
    setPrivateField(receiver, "commands", commands);
    setPrivateField(receiver, "data", data);
    setPrivateField(receiver, "_winding", winding ? winding->toAtom() : nullStringAtom);
    return undefinedAtom;
}

Atom glimt_display_GraphicsTrianglePath_iinit(
    ScriptObject* receiver, Atom vertices, Atom indices, Atom uvtData, String* culling, MethodEnv*)
{
    // As with GraphicsPath, the three vectors are stored untested, and drawTriangles checks them
    // when the path is drawn.
    setPrivateField(receiver, "vertices", vertices);
    setPrivateField(receiver, "indices", indices);
    setPrivateField(receiver, "uvtData", uvtData);
    setPrivateField(receiver, "_culling", culling ? culling->toAtom() : nullStringAtom);
    return undefinedAtom;
}

Atom glimt_display_GraphicsStroke_iinit(ScriptObject* receiver, double thickness, bool pixelHinting, String* scaleMode,
    String* caps, String* joints, double miterLimit, ScriptObject* fill, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    setPrivateField(receiver, "thickness", core->doubleToAtom(thickness));
    setPrivateField(receiver, "pixelHinting", booleanAtom(pixelHinting));
    setPrivateField(receiver, "_scaleMode", scaleMode ? scaleMode->toAtom() : nullStringAtom);
    setPrivateField(receiver, "_caps", caps ? caps->toAtom() : nullStringAtom);
    setPrivateField(receiver, "_joints", joints ? joints->toAtom() : nullStringAtom);
    setPrivateField(receiver, "miterLimit", core->doubleToAtom(miterLimit));
    // Any object is stored as the fill. beginStrokeObject looks at its class when the stroke is
    // used, and one it doesn't know gives the default black line.
    setPrivateField(receiver, "fill", fill ? fill->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

// The accessors over the private fields (written out: the build finds the methods that are
// written by their names).

namespace {

} // namespace

// The class initialisers do nothing.

// --- The classes, made after the areas before them

void makeGraphicsClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    // DisplayObject is the base of Shape and is fetched as an already made class, so this function
    // must run after the one that makes it.
    ClassClosure* displayObject = maker.made(classIndex_glimt_display_DisplayObject);
    // The ApiClass given here is the key by which the methods above construct these classes and
    // test instances against them. A class drawn or read back above needs its key in this list.
    maker.make(classIndex_glimt_display_Graphics, object, ApiClass::Graphics);
    maker.make(classIndex_glimt_display_Shape, displayObject, ApiClass::Shape);
    // Interfaces have no base class, hence the null. This one has a key because readGraphicsData
    // needs it as the element type of its vector; the three after it are never looked up by key
    // above.
    maker.make(classIndex_glimt_display_IGraphicsData, nullptr, ApiClass::IGraphicsData);
    maker.make(classIndex_glimt_display_IGraphicsFill, nullptr);
    maker.make(classIndex_glimt_display_IGraphicsPath, nullptr);
    maker.make(classIndex_glimt_display_IGraphicsStroke, nullptr);
    maker.make(classIndex_glimt_display_GraphicsSolidFill, object, ApiClass::GraphicsSolidFill);
    maker.make(classIndex_glimt_display_GraphicsGradientFill, object, ApiClass::GraphicsGradientFill);
    maker.make(classIndex_glimt_display_GraphicsBitmapFill, object, ApiClass::GraphicsBitmapFill);
    maker.make(classIndex_glimt_display_GraphicsShaderFill, object, ApiClass::GraphicsShaderFill);
    maker.make(classIndex_glimt_display_GraphicsEndFill, object, ApiClass::GraphicsEndFill);
    maker.make(classIndex_glimt_display_GraphicsPath, object, ApiClass::GraphicsPath);
    maker.make(classIndex_glimt_display_GraphicsTrianglePath, object, ApiClass::GraphicsTrianglePath);
    maker.make(classIndex_glimt_display_GraphicsStroke, object, ApiClass::GraphicsStroke);
}

} // namespace pondrak::playerlib

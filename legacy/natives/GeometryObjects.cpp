#include "legacy/natives/GeometryObjects.h"

#include "legacy/core/ScriptObject.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace legacy {

namespace {

// Constructs glimt.geom.<name> with the values as arguments; the new object becomes the call's result.
void constructGeometry(NativeCallInfo& call, const char* name, const std::vector<ScriptAtom>& arguments)
{
    CorePlayer* player = call.player;
    ScriptObject* global = player->globalObject();
    ScriptAtom package;
    if (!global || !player->getMemberByName(global, "glimt", &package) || !package.getObject())
        return;
    ScriptAtom geom;
    if (!player->getMemberByName(package.getObject(), "geom", &geom) || !geom.getObject())
        return;
    ScriptAtom classValue;
    if (!player->getMemberByName(geom.getObject(), name, &classValue) || !classValue.getObject())
        return;
    GlimtScriptStack& stack = player->operandStack();
    for (auto it = std::rbegin(arguments); it != std::rend(arguments); ++it)
        stack.push(*it);
    call.result = player->callMethodForResult(geom.getObject(), player->intern(name), static_cast<int32_t>(arguments.size()),
        true);
}

void constructGeometry(NativeCallInfo& call, const char* name, std::initializer_list<double> numbers)
{
    std::vector<ScriptAtom> atoms;
    for (double number : numbers)
        atoms.push_back(call.player->newNumberAtom(number));
    constructGeometry(call, name, atoms);
}

int16_t truncated16(double x)
{
    if (std::isnan(x) || std::isinf(x))
        return 0;
    return static_cast<int16_t>(static_cast<int64_t>(std::fmod(std::trunc(x), 65536.0)));
}

} // namespace

void makeRectangle(NativeCallInfo& call, double x, double y, double width, double height)
{
    constructGeometry(call, "Rectangle", { x, y, width, height });
}

void makePoint(NativeCallInfo& call, double x, double y)
{
    constructGeometry(call, "Point", { x, y });
}

void makeTransform(NativeCallInfo& call, const ScriptAtom& clip)
{
    constructGeometry(call, "Transform", { clip });
}

void makeMatrix(NativeCallInfo& call, const foundation::MATRIX& matrix)
{
    constructGeometry(call, "Matrix",
        { matrix.getA(), matrix.getB(), matrix.getC(), matrix.getD(), matrix.tx / 20.0, matrix.ty / 20.0 });
}

void makeColorTransform(NativeCallInfo& call, const glimt::render::ColorTransform& t)
{
    constructGeometry(call, "ColorTransform",
        { t.redMultiplier / 256.0, t.greenMultiplier / 256.0, t.blueMultiplier / 256.0, t.alphaMultiplier / 256.0,
            double(t.redOffset), double(t.greenOffset), double(t.blueOffset), double(t.alphaOffset) });
}

glimt::render::ColorTransform colorTransformFromNumbers(const double values[8])
{
    glimt::render::ColorTransform t {};
    t.redMultiplier = truncated16(values[0] * 256);
    t.redOffset = truncated16(values[1]);
    t.greenMultiplier = truncated16(values[2] * 256);
    t.greenOffset = truncated16(values[3]);
    t.blueMultiplier = truncated16(values[4] * 256);
    t.blueOffset = truncated16(values[5]);
    t.alphaMultiplier = truncated16(values[6] * 256);
    t.alphaOffset = truncated16(values[7]);
    t.calcFlags();
    return t;
}

} // namespace legacy

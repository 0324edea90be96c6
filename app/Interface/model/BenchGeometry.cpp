#include "app/Interface/model/BenchGeometry.h"

#include "app/Interface/model/Motion.h"

#include <cmath>
#include <cstring>

namespace lab {

namespace {

double depthScale(double y)
{
    return (y - 274) / 494 * 0.4 + 0.7;
}

struct VesselRow {
    const char* type;
    const char* english;
    const char* chinese;
    VesselSize size;
};

const VesselRow kVessels[] = {
    { "Beaker2", "Beaker(100mL)", "烧杯(100mL)", { false, false, false, 0 } },
    { "Beaker1", "Beaker(250mL)", "烧杯(250mL)", { true, false, false, 1 } },
    { "Awl", "Erlenmeyer flask(100mL)", "锥形瓶(100mL)", { false, false, true, 0 } },
    { "Awl2", "Erlenmeyer flask(250mL)", "锥形瓶(250mL)", { false, false, true, 0 } },
    { "Boiler", "Flask(100mL)", "烧瓶(100mL)", { false, false, true, 0 } },
    { "Boiler2", "Flask(250mL)", "烧瓶(250mL)", { false, false, true, 0 } },
    { "TT", "Test tube", "试管", { true, true, true, 2 } },
    { "Watch", "Watch glass", "观察皿", { true, true, false, 3 } },
    { "Bowl", "Evaporating dish", "蒸发皿", { true, true, false, 3 } },
    { "GasBottle", "Gas bottle", "集气瓶", { true, false, false, 1 } },
    { "Funnel", "Funnel", "漏斗", { true, false, false, 1 } },
};

const VesselRow* vesselRow(const std::string& type)
{
    for (const VesselRow& row : kVessels) {
        if (type == row.type)
            return &row;
    }
    return nullptr;
}

} // namespace

DepthLook supportDepthLook(double x, double y)
{
    double v = depthScale(y);
    return { v, v < 0.9 ? v - 0.9 : 0, v < 0.9 ? (0.9 - v) * 4 : 0, (x - 512) / 512 };
}

DepthLook vesselDepthLook(double x, double y)
{
    double v = depthScale(y);
    double blur = v < 0.7 ? (0.7 - v) * 4 : v > 1 ? (v - 1) * 5 : 0;
    return { v, v < 0.9 ? v - 0.9 : 0, blur, (x - 512) / 512 };
}

double tiltFactor(double y)
{
    return std::pow(1.2, std::floor(y / 34 + 0.5));
}

double heaterHeat(double maxCap, double heaterY, double vesselY)
{
    double d = heaterY - vesselY - 163;
    return roundHalfUp(maxCap * std::exp(-d * d / 30000));
}

std::string vesselPrefix(const std::string& type, const std::string& language)
{
    const VesselRow* row = vesselRow(type);
    if (!row)
        return {};
    return language == "zh" ? row->chinese : row->english;
}

VesselSize vesselSize(const std::string& type)
{
    const VesselRow* row = vesselRow(type);
    return row ? row->size : VesselSize {};
}

} // namespace lab

#include "app/Interface/model/Achievements.h"

namespace lab {

namespace {

constexpr AchievementGoal kGoals[] = {
    { "ef1", "Discover a new formula", 10 },
    { "ef5", "Discover 5 formulas", 10 },
    { "ef10", "Discover 10 formulas", 10 },
    { "ef20", "Discover 20 formulas", 10 },
    { "ef30", "Discover 30 formulas", 10 },
    { "ef40", "Discover 40 formulas", 10 },
    { "ef50", "Discover 50 formulas", 10 },
    { "ef60", "Discover 60 formulas", 10 },
    { "ec5", "Discover 5 chemicals", 5 },
    { "ec10", "Discover 10 chemicals", 5 },
    { "ec20", "Discover 20 chemicals", 5 },
    { "ec30", "Discover 30 chemicals", 5 },
    { "ec40", "Discover 40 chemicals", 5 },
    { "ec50", "Discover 50 chemicals", 5 },
    { "ec60", "Discover 60 chemicals", 5 },
    { "pO2", "Produce Oxygen(O2)", 10 },
    { "pH2", "Produce Hydrogen(H2)", 10 },
    { "pCO2", "Produce Carbon dioxide(CO2)", 10 },
    { "pH2O", "Produce Water(H2O)", 10 },
    { "sd", "Decomposition reaction", 10 },
    { "sdr", "Double replacement reaction", 10 },
    { "ss", "Synthesis reaction", 10 },
    { "ssr", "Single replacement reaction", 10 },
};

struct Threshold {
    double count;
    std::string_view goal;
};

constexpr Threshold kFormulaThresholds[] = { { 1, "ef1" }, { 5, "ef5" }, { 10, "ef10" }, { 20, "ef20" },
    { 30, "ef30" }, { 40, "ef40" }, { 50, "ef50" }, { 60, "ef60" } };
constexpr Threshold kChemicalThresholds[] = { { 5, "ec5" }, { 10, "ec10" }, { 20, "ec20" }, { 30, "ec30" },
    { 40, "ec40" }, { 50, "ec50" }, { 60, "ec60" } };

template <size_t N> std::string_view goalAt(const Threshold (&thresholds)[N], double count)
{
    for (const Threshold& threshold : thresholds) {
        if (threshold.count == count)
            return threshold.goal;
    }
    return {};
}

} // namespace

std::span<const AchievementGoal> achievementGoals()
{
    return kGoals;
}

const AchievementGoal* findAchievementGoal(std::string_view id)
{
    for (const AchievementGoal& goal : kGoals) {
        if (goal.id == id)
            return &goal;
    }
    return nullptr;
}

std::string_view formulaGoalAt(double count)
{
    return goalAt(kFormulaThresholds, count);
}

std::string_view chemicalGoalAt(double count)
{
    return goalAt(kChemicalThresholds, count);
}

} // namespace lab

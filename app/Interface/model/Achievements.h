#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace lab {

// One goal of the achievement book: its id, the title shown when it is reached, its points.
struct AchievementGoal {
    std::string_view id;
    std::string_view title;
    double points;
};

// The book's goals in the order they are listed.
std::span<const AchievementGoal> achievementGoals();
const AchievementGoal* findAchievementGoal(std::string_view id);

// The goal a count of distinct formulas or chemicals reaches exactly ("ef5" at five formulas),
// or an empty id when that count reaches none.
std::string_view formulaGoalAt(double count);
std::string_view chemicalGoalAt(double count);

} // namespace lab

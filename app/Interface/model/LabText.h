#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lab {

// Formula text: rich text with large letters and smaller digit runs, coefficients, and the
// table of numbers kept per name by the number ruler.
struct FormulaText {
    // Letters at 40, digit runs at 23.
    static std::string Ch(const std::string& formula);
    // Letters at 17 + add, digit runs at 13 + add.
    static std::string Ch2(const std::string& formula, double add = 0);
    // The empty text for 1, else the large tag and the number.
    static std::string Cn(double n);
    static std::string runs(const std::string& formula, const std::string& letterTag, const std::string& digitTag);
};

class KnownNumbers {
public:
    void Set(const std::string& name, double value, double index);
    // The stored value, else 19 for slot 1 and 1 for any other.
    double Get(const std::string& name, double index) const;

private:
    std::map<std::string, std::map<double, double>> m_known;
};

// The words that name the actions of the lab report.
struct ActionType {
    static constexpr const char* ADDEQUIP = "Add equipment";
    static constexpr const char* ADDSUB = "Add substances";
    static constexpr const char* ADDLID = "Add lid";
    static constexpr const char* LINKTUBE = "Link tube";
    static constexpr const char* SETLAB = "Set lab";
    static constexpr const char* PUT = "Put";
    static constexpr const char* POUR = "Pour";
    static constexpr const char* DELETE = "Delete";
    static constexpr const char* CLEARSUB = "Clear sub";
    static constexpr const char* IGNITE = "Ignite";
    static constexpr const char* DISIGNITE = "Disignite";
    static constexpr const char* REACTION = "Reaction Start";
    static constexpr const char* STIR = "Stir";
    static constexpr const char* TESTPH = "TestPh";
    static constexpr const char* TESTDT = "TestDt";
    static constexpr const char* BURN = "Burn";
    static constexpr const char* FREEZE = "Freeze";
    static constexpr const char* EXPLODE = "Explode";
    static constexpr const char* CLEAN = "Clean";
    static constexpr const char* SUCK = "Suck";
    static constexpr const char* LEAK = "Leak";
    static constexpr const char* TRACE = "Trace";
};

// The device class and scale factors from the full-screen pixel size.
struct ScreenMetrics {
    double width, height;
    double getWidth(double p = 100) const { return width * p / 100; }
    double getHeight(double p = 100) const { return height * p / 100; }
    double getDev() const;
    double getRes() const;
    double getResBase() const;
    double getRes2() const;
    double getRes3() const { return getRes2(); }
};

// The laboratory's two-letter language from the system's language; the current one when the
// language is not in the table.
std::string languageCode(const std::string& systemLanguage, const std::string& current = "en");
std::string lowerCase(std::string text);

// One recorded action of the report with up to four arguments (nullopt: left undefined).
struct ReportEntry {
    std::string action;
    std::vector<std::optional<std::string>> args; // a, b, c, d
};

// The lab report's rendering: numbered lines in English or Chinese.
class ReportText {
public:
    // The text of one entry in the language ("zh" Chinese, else English); advances the step
    // counter for numbered lines.
    std::string line(const ReportEntry& entry, const std::string& language);
    // MainTxt, then "<font color = '#666666'>", then each entry's line and a line feed.
    std::string render(const std::string& mainText, const std::vector<ReportEntry>& entries, const std::string& language,
        double stepStart);
    double step() const { return m_step; }
    // Continues the numbering after the step.
    void setStep(double step) { m_step = step; }
    // Whether the action's line carries a step number.
    static bool isNumbered(const std::string& action);

private:
    std::string nextStep();
    double m_step = 0;
};

} // namespace lab

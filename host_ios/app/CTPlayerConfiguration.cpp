/*
 * Turns settings text into a key/value map and answers display and orientation questions from the
 * descriptor and a few process-wide variables. The high-resolution answer and the scale are
 * settled by the first call and kept, so the descriptor and screen scale given then decide for
 * later callers too. A rotation runs in two steps: observers are told first, and the stored
 * orientation changes only when the posted step runs.
 */
#include "host_ios/app/CTPlayerConfiguration.h"

#include "shared/messages/ConsoleMessages.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace hostios {

namespace {

// Stops the build when the size of the message table behind stringForLocalizedId changes.
static_assert(player::kConsoleMessageCount == 101);

// Interface numbering: 1 portrait, 2 upside down, 3 landscape right, 4 landscape left.
int64_t s_orientation = 1;
std::optional<bool> s_highRes;
std::optional<double> s_scale;

// Stripping "\r" lets files with CRLF line ends load like the others; a text of blanks only
// becomes empty.
std::string trim(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

} // namespace

bool UserDefaults::loadFile(const std::string& path, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    loadText(text.str());
    return true;
}

// Merges into the stored values: a repeated key takes the last value, and keys not mentioned keep
// theirs. The comment is cut before the split at the first "=", so "a = b = c # d" stores "b = c"
// under "a", and no loaded value can contain "#".
void UserDefaults::loadText(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = trim(line.substr(0, equals));
        if (!key.empty())
            m_values[key] = trim(line.substr(equals + 1));
    }
}

// Any text that atoi reads as nonzero counts as true, so "2" and "-1" do, while "0" and "on" do
// not.
bool UserDefaults::boolForKey(const std::string& key) const
{
    const std::string* value = stringForKey(key);
    if (!value || value->empty())
        return false;
    return strcasecmp(value->c_str(), "yes") == 0 || strcasecmp(value->c_str(), "true") == 0
        || std::atoi(value->c_str()) != 0;
}

double UserDefaults::numberForKey(const std::string& key, double fallback) const
{
    const std::string* value = stringForKey(key);
    if (!value)
        return fallback;
    char* end = nullptr;
    double number = std::strtod(value->c_str(), &end);
    // strtod leaves end at the start when it reads no number, so an empty value gives the
    // fallback, while "2.5x" gives 2.5.
    return end == value->c_str() ? fallback : number;
}

// The pointer leads into the map: setting the same key later changes the string it points to.
const std::string* UserDefaults::stringForKey(const std::string& key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults;
    return defaults;
}

int CTPlayerConfiguration::renderingEngineType(CTAppDescriptor& descriptor)
{
    std::string mode = descriptor.renderMode();
    if (mode == "direct")
        return 4;
    if (mode == "gpu")
        return 3;
    return 1;
}

bool CTUtilities::isHighResSupported(CTAppDescriptor* descriptor, double screenScale)
{
    if (s_highRes)
        return *s_highRes;
    bool answer = false;
    if (descriptor) {
        answer = descriptor->displayMode() == "high";
        std::optional<std::string> excluded = descriptor->displayModeExcludedDevices();
        // A listed device flips the answer instead of clearing it: at scale 2, "high" becomes
        // false and "standard" becomes true. At scale 1 the list has no effect.
        if (excluded && screenScale > 1 && deviceListMatches(*excluded, descriptor->bundle().hardwareModel))
            answer = !answer;
    }
    // The false given for a null descriptor is kept as well, so the descriptor must exist before
    // the first call.
    s_highRes = answer;
    return answer;
}

double CTUtilities::scale(CTAppDescriptor* descriptor, double screenScale)
{
    if (!s_scale)
        s_scale = isHighResSupported(descriptor, screenScale) ? screenScale : 1.0;
    return *s_scale;
}

void CTUtilities::resetForTesting()
{
    s_highRes.reset();
    s_scale.reset();
    s_orientation = 1;
}

int64_t CTUtilities::orientation() { return s_orientation; }

bool CTUtilities::orientationIsLandscape() { return s_orientation == 3 || s_orientation == 4; }

void CTUtilities::interfaceWillRotateToOrientation(int64_t orientation, const Notify& notify, const Post& post)
{
    if (orientation == s_orientation)
        return;
    notify("CTUtilitiesInterfaceWillRotateNotification");
    // Captures copies because the step may run after the caller has returned. Until it runs,
    // orientation() gives the old value, and a second request is compared with that old value.
    post([orientation, notify] {
        s_orientation = orientation;
        notify("CTUtilitiesInterfaceDidRotateNotification");
    });
}

const char* CTUtilities::stringForDeviceOrientation(int64_t orientation)
{
    static const char* const names[] = { "UIDeviceOrientationUnknown", "UIDeviceOrientationPortrait",
        "UIDeviceOrientationPortraitUpsideDown", "UIDeviceOrientationLandscapeLeft", "UIDeviceOrientationLandscapeRight",
        "UIDeviceOrientationFaceUp", "UIDeviceOrientationFaceDown" };
    return orientation >= 0 && orientation <= 6 ? names[orientation] : "UIDeviceOrientation<?>";
}

// Values start at 1 here, hence the index shift. Landscape is mirrored against the device names: 3
// is landscape right here and landscape left there.
const char* CTUtilities::stringForInterfaceOrientation(int64_t orientation)
{
    static const char* const names[] = { "UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
        "UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft" };
    return orientation >= 1 && orientation <= 4 ? names[orientation - 1] : "UIInterfaceOrientation<?>";
}

const char* CTUtilities::stringForLocalizedId(int32_t id)
{
    return player::consoleMessageIdentifier(id);
}

std::vector<std::string> linesInString(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // start may equal the size, which covers the empty piece after a final "\n"; the step past the
    // end then stops the loop. "a\n\nb" gives "a" and "b".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace hostios

#pragma once

#include <string>
#include <vector>

namespace api::display {

// The language the player reports for the device's preferred languages (locale identifiers
// such as "pt-BR", "pt_BR.UTF-8" or "zh-Hant"): the first one's language when it is one of the
// eighteen the player knows, "zh-TW" or "zh-CN" for Chinese by its script (or region), else
// "xu".
std::string languageOfPreferred(const std::vector<std::string>& preferred);
// The system name, version and machine joined by spaces; "iOS" reads as "iPhone OS".
std::string osDescription(const std::string& systemName, const std::string& version, const std::string& machine);
// The same for this host, from uname.
std::string hostOsDescription();

} // namespace api::display

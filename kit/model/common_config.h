#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class Skin;

// One community button of the common configuration.
struct JumpLink {
    std::string image;     // "NormalImage": an image path relative to the theme's skin folders
    std::string hotImage;  // "HotImage"
    std::string tooltip;   // "Tooltips"
    std::string key;       // "Forum_" + the entry's "name", or "FAQ"
    bool operator==(const JumpLink&) const = default;
};

// What the common configuration gives the launcher: the two titles, the legal and community
// addresses by key, and the community buttons in order.
struct CommonConfig {
    std::map<std::string, std::string> titles;  // "title_main", "title_sub"
    std::map<std::string, std::string> links;   // "Privacy", "Service", each JumpLink key
    std::vector<JumpLink> jumpLinks;
};

// Reads a common configuration text for a UI language; false (and `config` untouched) when the
// text is no JSON. JSON that is no object gives empty lists.
bool ParseCommonConfig(std::string_view json, std::string_view languageCode, CommonConfig& config);

// The most bytes a common configuration may hold (the real one holds under 30 KiB).
inline constexpr std::size_t kMaxCommonConfigBytes = 1u << 20;

// Reads "common_config_.json", else "common_config.json", from the theme folder of the skin; a file
// larger than the bound counts as unreadable. A configuration that cannot be read or is no JSON is read
// from the skin's built-in archive instead when it has one open (the standard error output says so), as
// an unusable skin gives way to the built-in one; false (and `config` untouched) when that fails too.
bool LoadCommonConfig(const Skin& skin, std::string_view languageCode, CommonConfig& config);

}  // namespace kit

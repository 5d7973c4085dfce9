/*
 * Turns an image attribute into an ImageString: text with no quote and no '=' is taken whole as
 * the file name; otherwise key='value' pairs are scanned left to right, each known key setting its
 * field.
 */
#include "kit/model/image_string.h"

#include <algorithm>

#include "kit/model/text_utils.h"

namespace kit {

ImageString ParseImageString(std::string_view text) {
    ImageString image;
    // Example: "bg.png" holds neither character, so file is "bg.png" and every other field keeps
    // its default.
    if (text.find('\'') == std::string_view::npos && text.find('=') == std::string_view::npos) {
        image.file = std::string(text);
        return image;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        std::size_t eq = text.find('=', pos);
        // A missing '=' or an unclosed quote ends the scan; pairs already read are kept.
        if (eq == std::string_view::npos) break;
        std::string_view key = text.substr(pos, eq - pos);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        std::size_t open = text.find('\'', eq);
        if (open == std::string_view::npos) break;
        std::size_t close = text.find('\'', open + 1);
        if (close == std::string_view::npos) break;
        std::string_view value = text.substr(open + 1, close - open - 1);
        pos = close + 1;
        // A repeated key overwrites the earlier value; "res" sets file too, and unknown keys are
        // skipped.
        if (key == "file" || key == "res") {
            image.file = std::string(value);
        } else if (key == "source") {
            image.source = ClampSkinRect(ParseRect(value));
        } else if (key == "dest") {
            image.dest = ClampSkinRect(ParseRect(value));
        } else if (key == "corner") {
            image.corner = ClampSkinInsets(ParseInsets(value));
        } else if (key == "fade") {
            image.fade = std::clamp(ParseInt(value, 255), 0, 255);
        } else if (key == "xtiled") {
            image.xtiled = ParseBool(value);
        } else if (key == "ytiled") {
            image.ytiled = ParseBool(value);
        }
    }
    return image;
}

}  // namespace kit

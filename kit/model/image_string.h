#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/model/geometry.h"

namespace kit {

// One image attribute: a bare file name, or key='value' pairs separated by spaces.
struct ImageString {
    std::string file;
    std::optional<Rect> source;  // part of the image to draw ("source")
    std::optional<Rect> dest;    // where inside the control ("dest"); the whole control when absent
    Insets corner;               // nine-grid borders kept unscaled ("corner")
    int fade = 255;              // opacity 0 to 255 ("fade")
    bool xtiled = false;
    bool ytiled = false;

    bool IsEmpty() const { return file.empty(); }
    bool operator==(const ImageString&) const = default;
};

ImageString ParseImageString(std::string_view text);

}  // namespace kit

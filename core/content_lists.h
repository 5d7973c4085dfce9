#pragma once

#include <string>
#include <vector>

// The main window's picture carousel and news lists. Nothing fills them in this version; a skin with the
// carousel and news controls shows whatever they hold when the content is announced.

// One carousel page: its picture (an image string) and the link key a click opens.
struct CarouselEntry {
    std::string image;
    std::string linkKey;
};

// One news line.
struct NewsEntry {
    std::string content;
    std::string date;
    std::string toolTip;
    std::string linkKey;
};

// One news tab: its name and its lines in order.
struct NewsTab {
    std::string name;
    std::vector<NewsEntry> entries;
};

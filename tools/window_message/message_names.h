#pragma once

#include <cstdint>
#include <string>

// What a window message of the launcher or the game client means, for people reading a tool's output: its name
// and what it does, with what its wParam and lParam carry. Empty for a number neither uses.
struct MessageMeaning {
    std::string name;
    std::string does;
};
MessageMeaning MeaningOf(uint64_t message);

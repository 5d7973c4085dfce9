#pragma once

#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace test {

// The tick count of a machine started `upFor` before this object: the real steady clock's advance from here on,
// added to that time. The real clock comes back when it goes.
class BootClock {
public:
    explicit BootClock(std::chrono::milliseconds upFor) {
        const auto start = std::chrono::steady_clock::now();
        platform::SetTickCountSource([start, upFor] {
            const auto since = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            return static_cast<uint32_t>((upFor + since).count() % 2147483647);
        });
    }
    ~BootClock() { platform::SetTickCountSource(nullptr); }
    BootClock(const BootClock&) = delete;
    BootClock& operator=(const BootClock&) = delete;
};

}  // namespace test

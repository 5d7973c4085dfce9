#include "core/launch_options.h"

#include <mutex>

namespace {

// The original kept the code in a buffer of 31 characters; longer codes name no language anyway.
constexpr size_t kMaxOverrideLength = 31;

std::mutex overrideMutex;
std::optional<std::string> languageOverride;

}  // namespace

void SetLanguageOverride(const std::string& code) {
    if (code.empty() || code.size() > kMaxOverrideLength) return;
    std::lock_guard lock(overrideMutex);
    languageOverride = code;
}

std::optional<std::string> GetLanguageOverride() {
    std::lock_guard lock(overrideMutex);
    return languageOverride;
}

void ClearLanguageOverride() {
    std::lock_guard lock(overrideMutex);
    languageOverride.reset();
}

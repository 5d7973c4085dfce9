#pragma once

#include <string>
#include <vector>

#include "kit/model/language_table.h"
#include "kit/model/resource_archive.h"
#include "kit/model/skin.h"

namespace test {

// The skin archive linked into the executable, opened from memory and started like the launcher
// starts it (resource root "resources/", theme "themes/default"), with load failures collected.
struct EmbeddedSkin {
    explicit EmbeddedSkin(const std::string& language = "en");

    kit::ResourceArchive archive;
    kit::LanguageTable language;
    kit::Skin skin{archive, language};
    std::vector<std::string> errors;
    bool opened = false;
    bool started = false;
};

// Every entry name of the embedded archive, in archive order.
std::vector<std::string> EmbeddedEntryNames();

}  // namespace test

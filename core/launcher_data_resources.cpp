// The skin archive and the common configuration (UI thread).
#include <string>

#include "core/launcher_data.h"
#include "kit/model/global_skin.h"
#include "kit/model/resource_opening.h"
#include "resources/embedded.h"
#include "util/paths.h"

void LauncherData::OpenResourceZip() {
    std::span<const unsigned char> embedded = EmbeddedSkinArchive();
    kit::OpenResourceZip(kit::GlobalArchive(), GetBaseDir(), GetUpdateDir(),
                         std::string_view(reinterpret_cast<const char*>(embedded.data()), embedded.size()));
}

bool LauncherData::LoadCommonConfig() {
    const std::string language = Snapshot().envConfig.languageCode;
    kit::CommonConfig config;
    if (!kit::LoadCommonConfig(kit::GlobalSkin(), language, config)) return false;
    titles = std::move(config.titles);
    links = std::move(config.links);
    jumpLinks = std::move(config.jumpLinks);
    return true;
}

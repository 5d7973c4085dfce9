// The skin archive and the common configuration (UI thread).
#include <string>

#include "core/launcher_data.h"
#include "kit/model/global_skin.h"
#include "kit/model/resource_archive.h"
#include "kit/model/resource_opening.h"
#include "resources/embedded.h"
#include "util/paths.h"

void LauncherData::OpenResourceZip() {
    std::span<const unsigned char> embedded = EmbeddedSkinArchive();
    const std::string_view embeddedZip(reinterpret_cast<const char*>(embedded.data()), embedded.size());
    // The executable's own archive stays open for the whole run beside the chosen one: its language files
    // and common configuration stand in for those of an archive that cannot serve them.
    if (!kit::BuiltInArchive().IsOpen()) kit::BuiltInArchive().OpenLastingMemory(embeddedZip);
    kit::OpenResourceZip(kit::GlobalArchive(), GetBaseDir(), GetUpdateDir(), embeddedZip);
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

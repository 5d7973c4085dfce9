#pragma once

namespace kit {

class ResourceArchive;
class Skin;

// The process's skin archive (loose files below the current folder when none is open) and its skin,
// which uses LanguageTable::Current() and is the current skin from its first use. UI thread.
ResourceArchive& GlobalArchive();
Skin& GlobalSkin();

}  // namespace kit

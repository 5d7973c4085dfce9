#pragma once

namespace kit {

class ResourceArchive;
class Skin;

// The process's skin archive (loose files below the current folder when none is open) and its skin,
// which uses LanguageTable::Current() and is the current skin from its first use, with the built-in
// archive (the executable's own, once opened) standing in for its unusable language files and common
// configuration. UI thread.
ResourceArchive& GlobalArchive();
ResourceArchive& BuiltInArchive();
Skin& GlobalSkin();

}  // namespace kit

/*
 * Keeps one theme's state over a ResourceArchive and a LanguageTable: Start records root, theme
 * and language code and loads the language file and global.xml; Reload clears the cached image
 * sizes, repeats both loads, then calls the continuation and every reload listener. The current
 * skin is a file-wide pointer its own destructor clears.
 */
#include "kit/model/skin.h"

#include "kit/model/language_table.h"
#include "kit/model/resource_archive.h"
#include "kit/model/skin_xml.h"
#include "kit/model/text_utils.h"

namespace kit {
namespace {

Skin* currentSkin = nullptr;

std::uint32_t BigEndian32(std::string_view b, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

}  // namespace

std::optional<Size> PngImageSize(std::string_view bytes) {
    // Needs the 8-byte PNG signature and the IHDR chunk type at byte 12; width and height follow
    // as big-endian 32-bit values at 16 and 20.
    if (bytes.size() < 24 || !bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    return Size{static_cast<int>(BigEndian32(bytes, 16)), static_cast<int>(BigEndian32(bytes, 20))};
}

Skin::Skin(ResourceArchive& archive, LanguageTable& language, const ResourceArchive* builtIn)
    : archive_(archive), language_(language), builtIn_(builtIn) {}

Skin::~Skin() {
    if (currentSkin == this) currentSkin = nullptr;
}

Skin* Skin::Current() { return currentSkin; }

void Skin::MakeCurrent() { currentSkin = this; }

bool Skin::Start(std::string resourceRoot, std::string theme, std::string languageCode) {
    resourceRoot_ = std::move(resourceRoot);
    theme_ = std::move(theme);
    languageCode_ = std::move(languageCode);
    LoadLanguageFile(archive_, languageCode_, language_, builtIn_);
    // Start's result is global.xml's alone; an unreadable language file only leaves the table
    // empty.
    return LoadGlobals();
}

bool Skin::LoadGlobals() {
    // Cleared first, so a failed load keeps no globals from before.
    globals_.Clear();
    auto xml = ReadThemeFile("global.xml", SkinXmlLimits::kBytes);
    if (!xml || !globals_.Parse(*xml)) {
        ReportLoadFailure("global.xml");
        return false;
    }
    return true;
}

void Skin::Reload(const std::function<void()>& continuation) {
    imageSizes_.clear();
    LoadGlobals();
    // The table is swapped whole: a lookup on the worker meanwhile sees the old texts or the new.
    LoadLanguageFile(archive_, languageCode_, language_, builtIn_);
    if (continuation) continuation();
    // Copied first, so a listener that adds or removes listeners does not disturb the loop.
    auto listeners = reloadListeners_;
    for (auto& [id, listener] : listeners) listener();
}

void Skin::ReportLoadFailure(std::string_view fileName) const {
    if (onError_) onError_("Failed to load xml file " + std::string(fileName));
}

int Skin::AddReloadListener(std::function<void()> listener) {
    int id = nextListener_++;
    reloadListeners_[id] = std::move(listener);
    return id;
}

void Skin::RemoveReloadListener(int id) { reloadListeners_.erase(id); }

std::string Skin::ThemeEntry(std::string_view relative) const {
    return NormaliseEntryPath(resourceRoot_ + "/" + theme_ + "/" + std::string(relative));
}

std::optional<std::string> Skin::ReadThemeFile(std::string_view relative, std::size_t maxBytes) const {
    return archive_.Read(ThemeEntry(relative), maxBytes);
}

std::string Skin::ImageEntry(std::string_view skinFolder, std::string_view file, bool adaptLanguage) const {
    std::string relative = std::string(skinFolder) + "/" + std::string(file);
    // Example: folder "main", file "btn.png" and code "de" give "main/btn_de.png" below the theme
    // when it exists, else "main/btn.png".
    if (adaptLanguage && !languageCode_.empty()) {
        std::size_t nameStart = relative.find_last_of("/\\");
        nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
        // Only the file name's first dot counts: with code "de", "a.b/x.tar.png" tries
        // "a.b/x_de.tar.png"; a name without a dot gets no variant.
        std::size_t dot = relative.find('.', nameStart);
        if (dot != std::string::npos) {
            std::string variant = ThemeEntry(relative.substr(0, dot) + "_" + languageCode_ + relative.substr(dot));
            if (archive_.Exists(variant)) return variant;
        }
    }
    return ThemeEntry(relative);
}

std::optional<Size> Skin::ImageSize(const std::string& entry) const {
    auto it = imageSizes_.find(entry);
    if (it != imageSizes_.end()) return it->second;
    std::optional<Size> size;
    if (auto bytes = archive_.Read(entry)) size = PngImageSize(*bytes);
    // Failures are cached too, so an unreadable entry is read again only after Reload clears the
    // cache.
    imageSizes_[entry] = size;
    return size;
}

}  // namespace kit

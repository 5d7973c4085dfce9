#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kit/model/geometry.h"
#include "kit/model/resource_archive.h"
#include "kit/model/skin_globals.h"

namespace kit {

class LanguageTable;

// The kit's skin resources: the archive, the resource root and theme, global.xml's fonts, colours
// and classes, the language table and the UI language. One of them is the process's current skin.
class Skin {
public:
    using ErrorCallback = std::function<void(const std::string& message)>;

    // `builtIn`, when given and open, stands in for the archive's language files and common configuration
    // where those cannot be used.
    Skin(ResourceArchive& archive, LanguageTable& language, const ResourceArchive* builtIn = nullptr);
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // The skin that controls not yet placed in a window use (null when none was made current).
    static Skin* Current();
    void MakeCurrent();

    // Sets the resource root (e.g. "resources/") and theme (e.g. "themes/default"), then reads
    // global.xml and the language file of `languageCode`. False when global.xml cannot be read.
    bool Start(std::string resourceRoot, std::string theme, std::string languageCode);
    // Drops colours, classes and cached image facts and reads them and the language table again
    // (the table is replaced whole), runs the continuation and tells every reload listener (the view
    // drops its decoded images and repaints its windows).
    void Reload(const std::function<void()>& continuation = {});

    // A failed skin or template load is reported as "Failed to load xml file <name>".
    void SetErrorCallback(ErrorCallback callback) { onError_ = std::move(callback); }
    void ReportLoadFailure(std::string_view fileName) const;

    int AddReloadListener(std::function<void()> listener);
    void RemoveReloadListener(int id);

    // The archive entry of a file relative to the theme folder ("main/skin.xml").
    std::string ThemeEntry(std::string_view relative) const;
    // Nothing when the entry is missing or holds more than `maxBytes`.
    std::optional<std::string> ReadThemeFile(std::string_view relative, std::size_t maxBytes = kMaxEntryBytes) const;
    // The archive entry of an image file written in a window whose skin folder is `skinFolder`;
    // with `adaptLanguage`, the language variant ("img_logo_zh_CN.png") when that entry exists.
    std::string ImageEntry(std::string_view skinFolder, std::string_view file, bool adaptLanguage) const;
    // The pixel size of an image entry (PNG header), cached until the next reload.
    std::optional<Size> ImageSize(const std::string& entry) const;

    const SkinGlobals& Globals() const { return globals_; }
    SkinGlobals& Globals() { return globals_; }
    LanguageTable& Language() const { return language_; }
    ResourceArchive& Archive() const { return archive_; }
    const ResourceArchive* BuiltInArchive() const { return builtIn_; }
    const std::string& LanguageCode() const { return languageCode_; }
    // The paragraph direction of every text in the UI language: right to left for Arabic.
    bool RightToLeft() const { return languageCode_ == "ar"; }
    std::optional<Colour> ResolveColour(std::string_view text) const { return globals_.ResolveColour(text); }

    // The shadow a window draws unless its skin says shadowattached="false".
    static constexpr const char* kDefaultShadowImage = "file='../public/bk_shadow.png' corner='30,30,30,30'";

private:
    bool LoadGlobals();

    ResourceArchive& archive_;
    LanguageTable& language_;
    const ResourceArchive* builtIn_;
    SkinGlobals globals_;
    std::string resourceRoot_ = "resources/";
    std::string theme_ = "themes/default";
    std::string languageCode_;
    ErrorCallback onError_;
    std::map<int, std::function<void()>> reloadListeners_;
    int nextListener_ = 1;
    mutable std::map<std::string, std::optional<Size>> imageSizes_;
};

// The pixel size from a PNG file's header; nothing when the bytes are no PNG.
std::optional<Size> PngImageSize(std::string_view bytes);

}  // namespace kit

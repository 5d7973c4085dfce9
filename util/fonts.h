#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/pending_list.h"

// The four embedded fonts, rows in this order in all three tables.
inline constexpr std::array<std::string_view, 4> FontFaceNames = {"Loma", "Loma Bold", "思源黑体 CN Regular",
                                                                  "思源黑体 CN Bold"};
inline constexpr std::array<std::string_view, 4> FontRegistryNames = {
    "Loma (TrueType)", "Loma Bold (TrueType)", "思源黑体 CN Regular (TrueType)", "思源黑体 CN Bold (TrueType)"};
inline constexpr std::array<std::string_view, 4> FontFileNames = {
    "LomaN.ttf", "LomaB.ttf", "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf"};

// The decision the skin kit reads when it creates fonts and draws text. Faces for the skin font names "system"
// (regular, bold, italic) and "button" (regular, bold, italic), in that order; all empty and anti-aliasing off
// until InstallFonts has succeeded.
struct FontRenderSettings {
    std::array<std::string, 6> overrideFaces;
    bool textAntiAlias = false;
};

// The embedded bytes of one font file by its file name; nullopt when the executable does not carry it.
using FontBytesLookup = std::function<std::optional<std::string_view>(std::string_view fileName)>;

// Whether the file at path in the update folder is a complete download of that font, holding the bytes the caller
// expects under its name. An empty check passes no file.
using PendingFontCheck = std::function<bool(const std::string& name, const std::string& path)>;

// The faces and anti-aliasing once the fonts are in place: anti-aliasing stays on unless a text mode was given
// that is not exactly "text_anti_alias" or "taa".
FontRenderSettings DecideFontRendering(const std::optional<std::string>& textRenderOption);

// Records the text mode given as the third argument of "set_language" (called before InstallFonts); nullopt
// when none was given.
void SetTextRenderOption(std::optional<std::string> option);

// Places the four fonts (a missing file from embedded), registers them, applies a pending font update (font_update.txt,
// kFontListName) and sets the render settings. False at the first failure, the settings then empty and off.
bool InstallFonts(const FontBytesLookup& embedded, const PendingFontCheck& isComplete, const PendingOwed& owed = {});

// Unregisters and deletes those of the four fonts that a complete pending update replaces; failures are ignored.
void UninstallFonts(const PendingFontCheck& isComplete);

// The place of a name of font_update.txt: its copy in update, its file in the fonts folder and beside the launcher.
std::optional<PendingFile> PendingFontFile(const std::string& name);

// Puts the pending fonts whose files in update are complete in place; the others, and those owed, stay listed.
void ApplyPendingFonts(const PendingFontCheck& isComplete, const PendingOwed& owed = {});

// The current decision (a copy).
FontRenderSettings GetFontRenderSettings();

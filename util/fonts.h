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

// The fonts that wait in the update folder for the next start or second stage.
inline constexpr const char* kFontListName = "font_update.txt";

// The decision the skin kit reads when it creates fonts and draws text. Faces for the skin font names "system"
// (regular, bold, italic) and "button" (regular, bold, italic), in that order; all empty and anti-aliasing off
// until InstallFonts has succeeded.
struct FontRenderSettings {
    std::array<std::string, 6> overrideFaces;
    bool textAntiAlias = false;
};

// The embedded bytes of one font file by its file name; nullopt when the executable does not carry it.
using FontBytesLookup = std::function<std::optional<std::string_view>(std::string_view fileName)>;

// Whether the file at path in the update folder holds the bytes the caller expects under that font's name: only
// such a file is a complete download, one that may replace an installed font. An empty check passes no file.
using PendingFontCheck = std::function<bool(const std::string& name, const std::string& path)>;

// The faces and anti-aliasing once the fonts are in place: anti-aliasing stays on unless a text mode was given
// that is not exactly "text_anti_alias" or "taa".
FontRenderSettings DecideFontRendering(const std::optional<std::string>& textRenderOption);

// Records the text mode given as the third argument of "set_language" (called before InstallFonts).
void SetTextRenderOption(const std::string& option);

// Writes every missing font file into the platform's fonts folder from embedded, registers all four, applies a
// pending font update (ApplyPendingFonts), and sets the override faces and anti-aliasing. False at the first
// failure (the settings then stay empty and off).
bool InstallFonts(const FontBytesLookup& embedded, const PendingFontCheck& isComplete);

// Removes the registrations and font files of those of the four that the pending update replaces (listed in
// "font_update.txt" with a complete new file in the update folder); the others stay. Ignores every failure.
void UninstallFonts(const PendingFontCheck& isComplete);

// The place of a name of font_update.txt: its copy in update, its file in the fonts folder and beside the launcher.
std::optional<PendingFile> PendingFontFile(const std::string& name);

// Copies the fonts listed in "font_update.txt" of the update folder whose files there are complete into the fonts
// folder and beside the launcher. The list keeps the names that StaysPending keeps (an unfinished update copy
// among them, which stays in update with its resume record); a list left empty is deleted.
void ApplyPendingFonts(const PendingFontCheck& isComplete);

// The current decision (a copy).
FontRenderSettings GetFontRenderSettings();

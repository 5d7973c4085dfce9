#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/model/geometry.h"

namespace kit {

// Comma-separated integers; values missing at the end of the list count as 0, so the result has
// at least `count` values.
std::vector<int> ParseIntList(std::string_view text, std::size_t count);
Insets ParseInsets(std::string_view text);
Rect ParseRect(std::string_view text);
Size ParseSize(std::string_view text);
int ParseInt(std::string_view text, int fallback = 0);
bool ParseBool(std::string_view text);

// An archive entry name: "\" becomes "/", repeated "/" collapse, "." and ".." segments are resolved
// (a ".." above the top is dropped).
std::string NormaliseEntryPath(std::string_view path);

// Fills "%s", "%ls" and "%d" placeholders of a language or skin text with the given values in order,
// by hand: the text is never handed to a printf-style formatter. "%%" gives "%"; a placeholder
// without a value left gives an empty text; any other "%" stays as written.
std::string FillPlaceholders(std::string_view pattern, const std::vector<std::string>& values);

// Replaces every occurrence of `from` by `to`, left to right, in one pass.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// A language text as shown: the two-character escapes "\r" and "\n" become a carriage return and a line
// feed, read left to right in one pass; every other backslash stays.
std::string UnescapeLanguageText(std::string_view text);

// Number of UTF-8 code points (a malformed byte counts as one).
std::size_t Utf8Length(std::string_view text);

// The first `count` code points of a UTF-8 text.
std::string FirstCodePoints(std::string_view text, std::size_t count);

// The text without the bidirectional controls that reorder what stands beside them: embeddings,
// overrides and isolates (U+202A-U+202E, U+2066-U+2069; a right-to-left override shows "exe.txt" as
// "txt.exe") and the marks (U+200E, U+200F, U+061C; a mark before "1 2" shows it as "2 1"). A window
// title takes its direction from the desktop, so it needs none of them.
std::string WithoutBidiControls(std::string_view text);

// The most code points of one text that the kit keeps for a control to lay out: the real texts stay
// below 200; a longer one (from a skin, a language file or the common configuration) is cut, so that
// measuring and painting it costs about what a real one does.
inline constexpr std::size_t kMaxTextCodePoints = 4096;
// The text cut to that length.
std::string BoundedText(std::string text);

}  // namespace kit

/*
 * Builds the process-wide id-to-text table: LoadLanguageFile reads the file through the skin
 * archive or else the built-in one, Load parses its lines into a fresh map and swaps it in under
 * the lock, and GetText copies a text out under the same lock, so a reader never meets a
 * half-built map.
 */
#include "kit/model/language_table.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "kit/model/resource_archive.h"
#include "kit/model/text_utils.h"

namespace kit {
namespace {

// Spaces and bytes below 30, which include tab, CR and LF, count as padding.
bool IsTrimmed(unsigned char c) { return c == ' ' || c < 30; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsTrimmed(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && IsTrimmed(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Empty pieces are dropped: "a==b" gives "a" and "b", and leading, trailing or doubled separators
// add nothing.
std::vector<std::string_view> SplitDroppingEmpty(std::string_view line, char sep) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find(sep, start);
        if (end == std::string_view::npos) end = line.size();
        if (end > start) pieces.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::optional<std::string> ReadLanguageFile(const ResourceArchive& archive, const std::string& entry) {
    auto content = archive.Read(entry, kMaxLanguageFileBytes);
    // Archive entries and failed reads come back as they are; only a loose file is re-split.
    if (!content || archive.IsOpen()) return content;
    // A loose file is read in lines of at most 4095 bytes: a longer line goes on as a new line.
    std::string split;
    std::size_t run = 0;
    for (char c : *content) {
        // Example: a 5000-byte line comes out as lines of 4095 and 905 bytes.
        if (c != '\n' && run == 4095) {
            split += '\n';
            run = 0;
        }
        split += c;
        run = (c == '\n') ? 0 : run + 1;
    }
    return split;
}

}  // namespace

LanguageTable& LanguageTable::Current() {
    static LanguageTable table;
    return table;
}

void LanguageTable::Load(std::string_view content) {
    // A byte-order mark is no part of the first id.
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    auto map = std::make_shared<Map>();
    for (std::string_view raw : SplitDroppingEmpty(content, '\n')) {
        std::string_view line = Trim(raw);
        if (line.empty()) continue;
        auto pieces = SplitDroppingEmpty(line, '=');
        // A value holding '=' makes three pieces and the line is dropped, as is a line without
        // '='.
        if (pieces.size() != 2) continue;
        std::string_view key = Trim(pieces[0]);
        if (key.empty() || key.find(';') != std::string_view::npos) continue;
        (*map)[std::string(key)] = std::string(Trim(pieces[1]));
    }
    // The map is built before the lock is taken, so readers wait only for the swap; the old map is
    // released after unlocking, when ready leaves scope.
    std::shared_ptr<const Map> ready = std::move(map);
    std::lock_guard guard(lock_);
    texts_.swap(ready);
}

void LanguageTable::Clear() { Load({}); }

std::string LanguageTable::GetText(std::string_view id) const {
    if (id.empty()) return {};
    std::string text;
    {
        std::lock_guard guard(lock_);
        auto it = texts_->find(id);
        if (it == texts_->end()) return {};
        text = it->second;
    }
    return UnescapeLanguageText(text);
}

std::size_t LanguageTable::Count() const {
    std::lock_guard guard(lock_);
    return texts_->size();
}

bool LoadLanguageFile(const ResourceArchive& archive, std::string_view languageCode, LanguageTable& table,
                      const ResourceArchive* builtIn) {
    const std::string entry = "resources/lang/" + std::string(languageCode) + ".ini";
    auto content = ReadLanguageFile(archive, entry);
    if (!content && builtIn != nullptr && builtIn->IsOpen()) {
        std::fprintf(stderr, "language file %s cannot be read within %zu bytes: the built-in table serves\n",
                     entry.c_str(), kMaxLanguageFileBytes);
        content = ReadLanguageFile(*builtIn, entry);
    }
    if (!content) {
        table.Clear();
        return false;
    }
    table.Load(*content);
    return true;
}

}  // namespace kit

#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kit {

class ResourceArchive;

// The texts of the current UI language by id. Only the UI thread replaces the table; both threads
// look texts up, so the map is swapped in whole under a lock of its own and a lookup copies its text
// out under that lock.
class LanguageTable {
public:
    // The process-wide table the launcher's windows and the worker use.
    static LanguageTable& Current();

    // Replaces the table by the definitions read from a language file's content.
    void Load(std::string_view content);
    void Clear();
    // The text of an id with "\r" and "\n" escapes turned into line breaks; empty for an empty id or
    // one the table lacks.
    std::string GetText(std::string_view id) const;
    std::size_t Count() const;

private:
    using Map = std::map<std::string, std::string, std::less<>>;
    mutable std::mutex lock_;
    std::shared_ptr<const Map> texts_ = std::make_shared<const Map>();
};

// The most bytes a language file may hold (the real ones hold under 10 KiB).
inline constexpr std::size_t kMaxLanguageFileBytes = 1u << 20;

// Reads "resources/lang/<code>.ini" through the archive (the loose file when none is open) into the
// table. A file that cannot be read, or holds more than the bound, is read from the built-in archive
// instead when one is open (the standard error output says so), as an unusable skin gives way to the
// built-in one; when that fails too, the table is left empty and the result is false.
bool LoadLanguageFile(const ResourceArchive& archive, std::string_view languageCode, LanguageTable& table,
                      const ResourceArchive* builtIn = nullptr);

}  // namespace kit

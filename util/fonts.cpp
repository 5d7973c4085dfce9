#include "util/fonts.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/registry.h"
#include "platform/runtime_paths.h"
#include "util/files.h"
#include "util/paths.h"
#include "util/pending_list.h"
#include "util/registry.h"

namespace {

struct FontState {
    std::mutex lock;
    std::optional<std::string> textRenderOption;
    FontRenderSettings settings;
};

FontState& State() {
    static FontState state;
    return state;
}

std::string FontTarget(std::string_view fileName) { return platform::FontsDir() + "/" + std::string(fileName); }

std::string PendingListPath() { return JoinPath(GetUpdateDir(), kFontListName); }

bool CanOpenForReading(const std::string& path) { return CanReadFile(path); }

// A name from the pending list may only name a file directly inside the update folder.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// A listed name's file in update, when it is complete: only for it is an installed font removed or replaced.
bool CompleteInUpdate(const std::string& name, const PendingFontCheck& isComplete) {
    const std::string source = JoinPath(GetUpdateDir(), name);
    return isComplete && FileExists(source) && isComplete(name, source);
}

bool PlaceFont(size_t row, const FontBytesLookup& embedded) {
    std::string target = FontTarget(FontFileNames[row]);
    if (!CanOpenForReading(target)) {
        std::optional<std::string_view> bytes = embedded ? embedded(FontFileNames[row]) : std::nullopt;
        if (!bytes) return false;
        CreateDirectories(platform::FontsDir());
        // A torn write would be kept for good (a present file is never rewritten), so it goes in whole.
        if (!WriteFileAtomic(target, std::string(*bytes))) return false;
    }
    return SetMachineRegistryString(platform::kFontsKey, "", std::string(FontRegistryNames[row]),
                                    std::string(FontFileNames[row])) >= 0;
}

}  // namespace

FontRenderSettings DecideFontRendering(const std::optional<std::string>& textRenderOption) {
    const std::string regular(FontFaceNames[2]);
    const std::string bold(FontFaceNames[3]);
    FontRenderSettings settings;
    settings.overrideFaces = {regular, bold, regular, regular, bold, regular};
    settings.textAntiAlias = !textRenderOption || *textRenderOption == "text_anti_alias" || *textRenderOption == "taa";
    return settings;
}

void SetTextRenderOption(std::optional<std::string> option) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().textRenderOption = std::move(option);
}

bool InstallFonts(const FontBytesLookup& embedded, const PendingFontCheck& isComplete, const PendingOwed& owed) {
    for (size_t row = 0; row < FontFileNames.size(); ++row) {
        if (PlaceFont(row, embedded)) continue;
        std::lock_guard<std::mutex> guard(State().lock);
        State().settings = FontRenderSettings{};
        return false;
    }
    ApplyPendingFonts(isComplete, owed);
    std::lock_guard<std::mutex> guard(State().lock);
    State().settings = DecideFontRendering(State().textRenderOption);
    return true;
}

void UninstallFonts(const PendingFontCheck& isComplete) {
    const std::vector<std::string> pending = PendingNames(PendingListPath(), PendingFontFile);
    for (size_t row = 0; row < FontFileNames.size(); ++row) {
        const std::string file(FontFileNames[row]);
        // Only a listed font with a complete new file in update goes; the others stay installed.
        bool replaced =
            std::find(pending.begin(), pending.end(), file) != pending.end() && CompleteInUpdate(file, isComplete);
        if (!replaced) continue;
        DeleteMachineRegistryValue(platform::kFontsKey, std::string(FontRegistryNames[row]));
        if (CanOpenForReading(FontTarget(file))) DeleteFileAt(FontTarget(file));
    }
}

std::optional<PendingFile> PendingFontFile(const std::string& name) {
    if (!IsPlainFileName(name)) return std::nullopt;
    return PendingFile{JoinPath(GetUpdateDir(), name), {FontTarget(name), JoinPath(GetBaseDir(), name)}};
}

void ApplyPendingFonts(const PendingFontCheck& isComplete, const PendingOwed& owed) {
    CreateDirectories(platform::FontsDir());
    // Other bytes under that name are a later download, perhaps cut short: they stay in update with their resume
    // record for the road to finish, and the name stays listed.
    const auto apply = [&isComplete](const std::string& name, const PendingFile& file) {
        if (!CompleteInUpdate(name, isComplete) || !CopyFileOver(file.source, file.targets[0]) ||
            !CopyFileOver(file.source, file.targets[1])) {
            return false;
        }
        // A record beside a complete file is for other content; without the file it would misguide a resume.
        // A copy that cannot be deleted stays listed, to be placed and deleted again at a later exit.
        return DeleteFileAt(file.source + ".cfg") && DeleteFileAt(file.source);
    };
    // The list keeps what StaysPending keeps, and goes once it names nothing.
    PassPendingList(PendingListPath(), PendingFontFile, apply, owed);
}

FontRenderSettings GetFontRenderSettings() {
    std::lock_guard<std::mutex> guard(State().lock);
    return State().settings;
}

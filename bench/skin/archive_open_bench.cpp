// Time to open or refuse a skin archive beside the launcher, the whole of the launcher's opening: the copy
// into the update folder, the zip reader, the skin's checks. Each archive is the build's own with one thing
// changed, made by the tests' generator.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "kit/model/resource_archive.h"
#include "kit/model/resource_opening.h"
#include "tests/app/skin_archive_recipes.h"

namespace {

// One benchmark row: the label printed first and the change made to a fresh copy of the build's
// recipe before zipping.
struct Case {
    const char* what;
    std::function<void(apptest::SkinArchiveRecipe&)> change;
};

// Turns the opening's result into the text at the end of the row; None falls through to "no skin".
const char* Name(kit::OpenedArchive opened) {
    switch (opened) {
        case kit::OpenedArchive::Override: return "its own skin";
        case kit::OpenedArchive::Embedded: return "the built-in skin";
        case kit::OpenedArchive::None: break;
    }
    return "no skin";
}

// Writing resources.zip and making the archive stay outside the timed span; only OpenResourceZip
// is measured.
void Measure(const Case& c, const std::filesystem::path& folder, const std::string& builtIn) {
    apptest::SkinArchiveRecipe recipe = apptest::SkinArchiveRecipe::Built();
    c.change(recipe);
    // Truncating replaces the previous case's zip in the same folder.
    std::ofstream(folder / "resources.zip", std::ios::binary | std::ios::trunc) << recipe.ZipBytes();
    kit::ResourceArchive archive(folder);
    const auto start = std::chrono::steady_clock::now();
    const kit::OpenedArchive opened = kit::OpenResourceZip(archive, folder, folder / "update", builtIn);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-56s %9.3f s  %s\n", c.what, seconds, Name(opened));
    std::fflush(stdout);
}

}  // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_skin_archive_" + std::to_string(getpid()));
    // The pid in the name keeps runs of the bench apart; "update" is the folder the opening copies
    // into.
    std::filesystem::create_directories(folder / "update");
    // The file named by LAUNCHER_SKIN_ARCHIVE is read whole and given unchanged to every case.
    std::ifstream in(LAUNCHER_SKIN_ARCHIVE, std::ios::binary);
    const std::string builtIn{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<Case> cases = {
        {"the real skin", [](apptest::SkinArchiveRecipe&) {}},
        {"the real skin, a comment of 2978 end records",
         [](apptest::SkinArchiveRecipe& r) { r.FillCommentWithEndRecords(2978); }},
        {"1871 tiny entries more, 2048 in all (the most that open)",
         [](apptest::SkinArchiveRecipe& r) {
             for (int i = 0; i < 1871; ++i) r.Append("resources/tiny/" + std::to_string(i), "x");
         }},
        {"10000 tiny entries, a comment of 2978 end records",
         [](apptest::SkinArchiveRecipe& r) {
             for (int i = 0; i < 10000; ++i) r.Append("resources/tiny/" + std::to_string(i), "x");
             r.FillCommentWithEndRecords(2978);
         }},
    };
    // Cases run in this order over the one folder, and the update folder is not emptied between
    // them.
    for (const Case& c : cases) Measure(c, folder, builtIn);
    // Removes the zip and everything the openings put into the update folder.
    std::filesystem::remove_all(folder);
    return 0;
}

// The one rule of the exit's pending lists, by the kinds of names a list may hold.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "util/json.h"
#include "util/pending_list.h"

namespace {

namespace fs = std::filesystem;

// A listed name as the folders hold it; what a row leaves out is false.
struct Name {
    const char* name;
    bool copyWaits = false;      // its copy lies in update
    bool folderInPlace = false;  // a folder stands where it goes
    bool safe = false;           // it may be joined to the folders
    bool owed = false;           // the local map names bytes of it that are not in place
    bool applies = false;        // the apply puts it in place
    bool staysListed = false;
    bool pending = false;  // it starts a second stage
};

const Name kNames[] = {
    {.name = "waits", .copyWaits = true, .safe = true, .staysListed = true, .pending = true},
    {.name = "applied", .copyWaits = true, .safe = true, .applies = true},
    {.name = "gone", .safe = true},
    {.name = "gone but owed", .safe = true, .owed = true, .staysListed = true},
    {.name = "blocked", .copyWaits = true, .folderInPlace = true, .safe = true},
    {.name = "blocked and owed", .copyWaits = true, .folderInPlace = true, .safe = true, .owed = true},
    {.name = "unsafe", .copyWaits = true, .owed = true},
};

class PendingList : public testing::Test {
protected:
    void SetUp() override {
        for (const Name& name : kNames) {
            if (name.copyWaits) dir_.Write(std::string("update/") + name.name, "copy");
            if (name.folderInPlace) fs::create_directories(dir_.Path() / "place" / name.name);
            listed_.push_back(name.name);
        }
        listed_.push_back("waits");  // once is enough
        ASSERT_TRUE(WriteJsonStringList(List(), listed_));
    }

    std::string List() const { return (dir_.Path() / "update/list.txt").string(); }
    std::vector<std::string> Listed() const {
        std::vector<std::string> names;
        ReadJsonStringList(List(), names);
        return names;
    }
    static const Name* Find(const std::string& name) {
        for (const Name& row : kNames) {
            if (name == row.name) return &row;
        }
        return nullptr;
    }
    PendingFileOf FileOf() const {
        return [this](const std::string& name) -> std::optional<PendingFile> {
            if (!Find(name)->safe) return std::nullopt;
            return PendingFile{(dir_.Path() / "update" / name).string(), {(dir_.Path() / "place" / name).string()}};
        };
    }
    static std::vector<std::string> Where(bool Name::*field) {
        std::vector<std::string> names;
        for (const Name& row : kNames) {
            if (row.*field) names.push_back(row.name);
        }
        return names;
    }

    test::TempDir dir_;
    std::vector<std::string> listed_;
};

TEST_F(PendingList, APassKeepsWhatWaitsAndWhatIsOwedAndCountsOnlyWhatWaits) {
    EXPECT_EQ(PendingNames(List(), FileOf()), (std::vector<std::string>{"waits", "applied"}));
    EXPECT_EQ(Listed(), listed_) << "reading the list leaves it as it is";

    std::set<std::string> offered;
    const PendingApply apply = [&](const std::string& name, const PendingFile& file) {
        offered.insert(name);
        return Find(name)->applies && fs::remove(file.source);
    };
    const PendingOwed owed = [](const std::string& name) { return Find(name)->owed; };
    EXPECT_EQ(PassPendingList(List(), FileOf(), apply, owed), Where(&Name::pending));
    EXPECT_EQ(offered, (std::set<std::string>{"waits", "applied"}));
    EXPECT_EQ(Listed(), Where(&Name::staysListed));
}

TEST_F(PendingList, AListLeftNamingNothingGoes) {
    EXPECT_EQ(PassPendingList(List(), FileOf(),
                              [](const std::string&, const PendingFile& file) { return fs::remove(file.source); }),
              std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(List()));
    EXPECT_TRUE(WritePendingList(List(), {}));
    EXPECT_FALSE(fs::exists(List()));
}

}  // namespace

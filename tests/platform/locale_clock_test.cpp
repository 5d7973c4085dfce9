/*
 * Checks the locale and clock helpers. Locale names such as those in LANG map to numeric locale
 * ids. The user default comes from the environment or from an override. The tick count and UTC
 * time follow the system clocks unless a test installs its own source. Tests that set an override
 * or a source reset it before they end, because the setters keep their value for every later call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "platform/clock.h"
#include "platform/locale.h"

namespace {

// The upper rows cover country, encoding suffix and @modifier forms. The lower rows show the
// fallbacks: a bare language, an unknown country of a known language, swapped case and a hyphen
// all give that language's main id, while C, POSIX, unknown and empty names give 0x0409.
TEST(LocaleTest, NamesMapToWindowsLocaleIds) {
    struct Row {
        const char* name;
        uint32_t lcid;
    };
    const Row rows[] = {
        {"de_DE.UTF-8", 0x0407},
        {"de_AT", 0x0C07},
        {"de_CH.utf8", 0x0807},
        {"de_LU", 0x1007},
        {"de_LI", 0x1407},
        {"ja_JP", 0x0411},
        {"ja_JP.eucJP", 0x0411},
        {"ko_KR.UTF-8", 0x0412},
        {"zh_CN.UTF-8", 0x0804},
        {"zh_SG", 0x1004},
        {"zh_TW", 0x0404},
        {"zh_TW.Big5", 0x0404},
        {"zh_HK", 0x0C04},
        {"zh_MO", 0x1404},
        {"vi_VN", 0x042A},
        {"fr_FR.UTF-8", 0x040C},
        {"fr_CA", 0x0C0C},
        {"fr_BE", 0x080C},
        {"id_ID", 0x0421},
        {"it_IT", 0x0410},
        {"it_CH", 0x0810},
        {"es_ES.UTF-8", 0x0C0A},
        {"es_MX", 0x080A},
        {"es_AR", 0x2C0A},
        {"es_PR", 0x500A},
        {"es_US", 0x540A},
        {"tr_TR", 0x041F},
        {"th_TH.UTF-8", 0x041E},
        {"pt_BR.UTF-8", 0x0416},
        {"pt_PT", 0x0816},
        {"ar_SA", 0x0401},
        {"ar_IQ", 0x0801},
        {"ar_EG", 0x0C01},
        {"ar_TN", 0x1C01},
        {"ar_OM", 0x2001},
        {"ar_YE", 0x2401},
        {"ar_SY", 0x2801},
        {"ar_JO", 0x2C01},
        {"ar_QA", 0x4001},
        {"ar_AE", 0x3801},
        {"ru_RU.KOI8-R", 0x0419},
        {"pl_PL", 0x0415},
        {"ms_MY", 0x043E},
        {"ms_BN", 0x083E},
        {"en_US.UTF-8", 0x0409},
        {"en_GB", 0x0809},
        {"en_IN", 0x4009},
        {"nl_NL", 0x0413},
        {"sv_SE", 0x041D},
        {"sr_RS", 0x281A},
        {"sr_RS@latin", 0x241A},
        {"uk_UA", 0x0422},
        // A bare language takes its main country; other spellings and unknown names.
        {"de", 0x0407},
        {"pt", 0x0816},
        {"zh", 0x0804},
        {"de_BE", 0x0407},
        {"DE_de", 0x0407},
        {"de-DE", 0x0407},
        {"C", 0x0409},
        {"POSIX", 0x0409},
        {"C.UTF-8", 0x0409},
        {"xx_YY", 0x0409},
        {"", 0x0409},
        {".UTF-8", 0x0409},
    };
    // The name is streamed with the failure so that a broken row shows which locale it was.
    for (const Row& row : rows) EXPECT_EQ(platform::LcidFromLocaleName(row.name), row.lcid) << row.name;
}

// Each test starts with LC_ALL, LC_MESSAGES and LANG unset, so the runner's environment cannot
// decide the result.
class UserLocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    }
    void TearDown() override {
        // SetUp is reused to unset the three variables again, and the override is cleared so that
        // no test passes a setting to the next.
        SetUp();
        platform::SetUserDefaultLcidOverride(std::nullopt);
    }
};

// Each step sets a variable of higher priority. With none set the result is 0x0409. LANG fr_CA
// gives 0x0C0C, LC_MESSAGES ja_JP then wins with 0x0411, an empty LC_ALL is skipped, and a
// non-empty LC_ALL ar_EG wins with 0x0C01.
TEST_F(UserLocaleTest, FirstNonEmptyOfLcAllLcMessagesLang) {
    EXPECT_EQ(platform::UserDefaultLcid(), 0x0409u);
    setenv("LANG", "fr_CA.UTF-8", 1);
    EXPECT_EQ(platform::UserDefaultLcid(), 0x0C0Cu);
    setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
    EXPECT_EQ(platform::UserDefaultLcid(), 0x0411u);
    setenv("LC_ALL", "", 1);  // empty counts as unset
    EXPECT_EQ(platform::UserDefaultLcid(), 0x0411u);
    setenv("LC_ALL", "ar_EG", 1);
    EXPECT_EQ(platform::UserDefaultLcid(), 0x0C01u);
}

// The override beats LANG while it is set, and clearing it with nullopt brings back 0x0407 from
// de_DE.
TEST_F(UserLocaleTest, OverrideWinsUntilReset) {
    setenv("LANG", "de_DE.UTF-8", 1);
    platform::SetUserDefaultLcidOverride(0x0801);
    EXPECT_EQ(platform::UserDefaultLcid(), 0x0801u);
    platform::SetUserDefaultLcidOverride(std::nullopt);
    EXPECT_EQ(platform::UserDefaultLcid(), 0x0407u);
}

TEST(ClockTest, TickCountIsSteadyMillisecondsBelowTheModulus) {
    const auto steadyTick = [] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
        // The expected tick is steady-clock milliseconds taken modulo 2147483647 and cast to 32
        // bits, so it always stays below the modulus.
        return static_cast<uint32_t>(ms.count() % 2147483647);
    };
    // Read between two readings of the steady clock in milliseconds: the same clock in the same unit, not a
    // finer one (the bracket holds on any machine, however slow).
    const uint32_t below = steadyTick();
    const uint32_t tick = platform::TickCount();
    const uint32_t above = steadyTick();
    EXPECT_LT(tick, 2147483647u);
    if (below <= above) {  // the modulus was not passed meanwhile
        EXPECT_GE(tick, below);
        EXPECT_LE(tick, above);
    }
    // The test sleeps 20 ms, so a tick source with millisecond resolution must have moved on by at
    // least 20.
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    EXPECT_GE(platform::TickCount() - tick, 20u);  // unsigned difference, as callers use it
}

TEST(ClockTest, SourcesCanBeReplacedAndRestored) {
    // The lambda reads fake through the reference at each call, so changing fake changes the next
    // TickCount at once.
    uint32_t fake = 2147483646u;
    platform::SetTickCountSource([&] { return fake; });
    EXPECT_EQ(platform::TickCount(), 2147483646u);
    fake = 5;
    EXPECT_EQ(platform::TickCount(), 5u);
    // An empty function puts the real tick source back.
    platform::SetTickCountSource({});
    EXPECT_NE(platform::TickCount(), 5u);

    platform::SystemTime fixed;
    fixed.year = 2024;
    fixed.month = 2;
    fixed.day = 29;
    fixed.hour = 23;
    fixed.minute = 59;
    fixed.second = 58;
    fixed.milliseconds = 999;
    // The fixed time is a leap day at the last millisecond of a second, and it is returned field
    // for field.
    platform::SetUtcClockSource([&] { return fixed; });
    platform::SystemTime got = platform::UtcNow();
    EXPECT_EQ(got.year, 2024);
    EXPECT_EQ(got.day, 29);
    EXPECT_EQ(got.milliseconds, 999);
    // An empty function puts the real UTC clock back, and that clock is checked only loosely.
    platform::SetUtcClockSource({});
    EXPECT_GE(platform::UtcNow().year, 2024);
}

TEST(ClockTest, UtcNowMatchesTheSystemClock) {
    std::time_t before = std::time(nullptr);
    platform::SystemTime now = platform::UtcNow();
    std::tm parts{};
    // The reference time comes from gmtime_r of time(), taken just before UtcNow. tm_year counts
    // from 1900 and tm_mon from 0, so both are shifted before the comparison.
    gmtime_r(&before, &parts);
    EXPECT_EQ(now.year, parts.tm_year + 1900);
    EXPECT_EQ(now.month, parts.tm_mon + 1);
    EXPECT_GE(now.milliseconds, 0);
    EXPECT_LT(now.milliseconds, 1000);
    EXPECT_EQ(now.dayOfWeek, parts.tm_wday);
}

}  // namespace

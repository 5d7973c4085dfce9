// The asset pages' texts as the player reads them from the controls after the engine's messages: percent
// and sizes, speed and remaining time, the launcher's own update, Turkish, the pause button (real clicks,
// the download manager's answer) and the verification count.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "download/engine_messages.h"
#include "tests/ui/status_fixture.h"
#include "ui/asset_pages.h"

namespace {

using statustest::AssetPageControl;
using statustest::AssetPageText;
using statustest::CurrentAssetPage;
using statustest::Deliver;
using statustest::SetRunStatus;

// kDownloadPage and kCheckPage are the page indexes that CurrentAssetPage reports and that
// AssetPageControl searches for controls. kGiB is 2^30 bytes, the size that the texts print as
// 1.00G.
constexpr int kDownloadPage = MainComponents::AssetPageDownload;
constexpr int kCheckPage = MainComponents::AssetPageCheck;
constexpr uint64_t kGiB = 1ull << 30;

// Gives -1 when the control is missing or is not a kit::Progress, so a missing bar fails the value
// checks (0 to 100) instead of crashing on a null pointer.
double BarValue(const MainForm& form, int page) {
    auto* bar = dynamic_cast<kit::Progress*>(AssetPageControl(form, page, "progress"));
    return bar != nullptr ? bar->Value() : -1;
}

// Gives nullptr when the control is absent or of another type; the pause tests assert on that
// before they use the button.
kit::Button* PauseButton(const MainForm& form) {
    return dynamic_cast<kit::Button*>(AssetPageControl(form, kDownloadPage, "btn_download_ctrl"));
}

// The launcher in this process with its start-up road settled; `body` runs with the download page of a
// game download current.
void WithDownloadPage(const std::string& language, const std::function<void(MainForm&)>& body) {
    // The settings JSON from the loopback servers is written into the launcher's folder before
    // Run, so the launcher reads it at start-up; the servers stay alive for the whole run.
    statustest::LoopbackServers servers;
    uitest::LauncherUi launcher(language);
    launcher.Dir().Write("save/setting.json", servers.SettingsJson());
    launcher.Run([&](MainForm& form) {
        // Case messages are sent only after the start-up road has settled, so the road's own state
        // changes cannot replace the page that the case sets.
        ASSERT_TRUE(statustest::WaitUntilSettled());
        // What the road sent before it settled is shown before the case's own messages.
        uitest::DrainUi();
        // SetRunStatus only sets the status that the form reads; MSG_STATE_CHANGED makes the form
        // choose its page from it, as the ASSERT on kDownloadPage checks.
        SetRunStatus(StateTypeDownloadFiles, kModeGame);
        Deliver(form, MSG_STATE_CHANGED, 0, 0);
        ASSERT_EQ(CurrentAssetPage(form), kDownloadPage);
        body(form);
    });
}

// One progress message and what it must leave behind. total and done go out as the message's two
// parameters in that order; bar is the expected bar value in percent.
struct ProgressCase {
    uint64_t total;
    uint64_t done;
    const char* info;  // the whole text of text_download_info afterwards
    double bar;
};

// Total 0, or done above total, both show 100.00% with zero sizes. 1048575 bytes is just under 1
// MiB, so it prints as 1024.00KB, while 2097150 rounds up to 2.00M. The percent comes from
// done/total, which is exactly 0.5 here. 4 GiB with 1 GiB done gives 25.00%. Values under ten are
// padded with a leading space.
TEST(AssetDownloadPage, ShowsPercentAndSizesAndIgnoresDoneAboveTotal) {
    const ProgressCase cases[] = {
        {0, 0, "Downloading game resources: 100.00% ( 0.00KB/ 0.00KB)", 100},
        {100, 200, "Downloading game resources: 100.00% ( 0.00KB/ 0.00KB)", 100},
        {2097150, 1048575, "Downloading game resources: 50.00% (1024.00KB/ 2.00M)", 50},
        {4 * kGiB, kGiB, "Downloading game resources: 25.00% ( 1.00G/ 4.00G)", 25},
        {2 * 1048576, 1048576, "Downloading game resources: 50.00% ( 1.00M/ 2.00M)", 50},
    };
    // Before any progress message the page shows its placeholders: a single space, the waiting
    // line and an empty speed.
    WithDownloadPage("en", [&](MainForm& form) {
        EXPECT_EQ(AssetPageText(form, kDownloadPage, "text_download_info"), " ");
        EXPECT_EQ(AssetPageText(form, kDownloadPage, "text_download_time"), "Resources loading, please wait...");
        EXPECT_EQ(AssetPageText(form, kDownloadPage, "text_download_speed"), "");
        for (const ProgressCase& c : cases) {
            SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
            // Each message replaces the whole label text and sets the bar, so each case is checked
            // alone.
            Deliver(form, MSG_DOWNLOAD_PROGRESS, c.total, c.done);
            EXPECT_EQ(AssetPageText(form, kDownloadPage, "text_download_info"), c.info);
            EXPECT_DOUBLE_EQ(BarValue(form, kDownloadPage), c.bar);
        }
        uitest::SaveScreenshot(uitest::Grab(form), "status_download_page_en");

        // The launcher's own files use their own text.
        SetRunStatus(StateTypeDownloadFiles, kModeLauncher);
        // No MSG_STATE_CHANGED is sent after the mode switch, yet the prefix changes, so the
        // progress text follows the mode as it stands when each message arrives.
        Deliver(form, MSG_DOWNLOAD_PROGRESS, 1048576, 0);
        EXPECT_EQ(AssetPageText(form, kDownloadPage, "text_download_info"), "Update Launcher:  0.00% ( 0.00KB/ 1.00M)");
    });
}

TEST(AssetDownloadPage, ShowsSpeedAndRemainingTime) {
    // seconds and speed (bytes per second) are the message's two parameters. time and speedText
    // are the expected label texts.
    struct SpeedCase {
        uint64_t seconds;
        uint64_t speed;
        const char* time;
        const char* speedText;
    };
    // Time prints as hours:minutes:seconds with no cap on the hours. 3725 s is 1 h 2 min 5 s,
    // giving 01:02:05, and 360000 s is 100 h, giving 100:00:00. Speed uses the same units as sizes
    // with /S, so 1048575 B/s reads 1024.00KB/S.
    const SpeedCase cases[] = {
        {3725, 1048575, "Time remaining: 01:02:05", "Download speed: 1024.00KB/S"},
        {360000, 1048576, "Time remaining: 100:00:00", "Download speed:  1.00M/S"},
        {59, kGiB, "Time remaining: 00:00:59", "Download speed:  1.00G/S"},
    };
    WithDownloadPage("en", [&](MainForm& form) {
        for (const SpeedCase& c : cases) {
            SCOPED_TRACE(c.time);
            Deliver(form, MSG_DOWNLOAD_SPEED, c.seconds, c.speed);
            EXPECT_EQ(AssetPageText(form, kDownloadPage, "text_download_time"), c.time);
            EXPECT_EQ(AssetPageText(form, kDownloadPage, "text_download_speed"), c.speedText);
        }
    });
}

// Half of 2097152 bytes is sent; in Turkish the percent sign comes before the number, giving
// %50.00.
TEST(AssetDownloadPage, PutsThePercentSignFirstInTurkish) {
    WithDownloadPage("tr", [&](MainForm& form) {
        Deliver(form, MSG_DOWNLOAD_PROGRESS, 2097152, 1048576);
        EXPECT_EQ(AssetPageText(form, kDownloadPage, "text_download_info"),
                  "Oyun kaynakları indiriliyor: %50.00 ( 1.00M/ 2.00M)");
    });
}

// The progress and time prefixes come from the Arabic language table. The numbers, the percent
// after them and the clock keep the same form as in English.
TEST(AssetDownloadPage, FillsTheArabicTexts) {
    WithDownloadPage("ar", [&](MainForm& form) {
        Deliver(form, MSG_DOWNLOAD_PROGRESS, 2097152, 1048576);
        Deliver(form, MSG_DOWNLOAD_SPEED, 3725, 1048576);
        EXPECT_EQ(AssetPageText(form, kDownloadPage, "text_download_info"),
                  "جارٍ تنزيل موارد اللعبة: 50.00% ( 1.00M/ 2.00M)");
        EXPECT_EQ(AssetPageText(form, kDownloadPage, "text_download_time"), "الوقت المتبقي: 01:02:05");
        uitest::SaveScreenshot(uitest::Grab(form), "status_download_page_ar");
    });
}

TEST(AssetDownloadPage, PauseButtonWaitsForTheManagersAnswerAndKeepsItsSize) {
    WithDownloadPage("en", [&](MainForm& form) {
        kit::Button* button = PauseButton(form);
        ASSERT_NE(button, nullptr);
        // The game button's text is set first, so the test can see it turn into the paused text
        // and then come back.
        form.gameButton->SetTextId("STRING_START_GAME");
        // A non-zero speed is shown first, so the later 0.00KB/S proves that the pause reset the
        // speed label.
        Deliver(form, MSG_DOWNLOAD_SPEED, 100, 1048576);
        // The size is taken before any click. Switching between the pause and continue classes
        // must not resize the button, and after the resume the whole rect must match.
        kit::Rect before = button->GetRect();
        EXPECT_EQ(button->ClassName(), "btn_pause");

        // The click disables the button at once. It is enabled again only when the download
        // manager answers, which SpinUntil waits for. DrainUi then lets the UI handle the messages
        // that followed.
        uitest::ClickControl(form, "btn_download_ctrl");
        EXPECT_FALSE(button->IsEnabled()) << "disabled until the manager answers";
        ASSERT_TRUE(uitest::SpinUntil([&] { return button->IsEnabled(); }));
        uitest::DrainUi();
        EXPECT_EQ(button->ClassName(), "btn_continue");
        EXPECT_EQ(AssetPageText(form, kDownloadPage, "text_download_speed"), "Download speed: 0.00KB/S");
        EXPECT_EQ(form.gameButton->TextId(), "STRING_DLC_PAUSED");
        EXPECT_EQ(button->GetRect().Width(), before.Width());
        EXPECT_EQ(button->GetRect().Height(), before.Height());
        uitest::SaveScreenshot(uitest::Grab(form), "status_download_paused_en");

        // The second click resumes. The button goes back to the pause class and the game button to
        // the text it had before the pause.
        uitest::ClickControl(form, "btn_download_ctrl");
        ASSERT_TRUE(uitest::SpinUntil([&] { return button->IsEnabled(); }));
        uitest::DrainUi();
        EXPECT_EQ(button->ClassName(), "btn_pause");
        EXPECT_EQ(form.gameButton->TextId(), "STRING_START_GAME");
        EXPECT_EQ(button->GetRect(), before);
    });
}

TEST(AssetDownloadPage, ANewRunShowsTheButtonOfThePausedFlagAndAResumeKeepsTheGameButtonText) {
    WithDownloadPage("en", [&](MainForm& form) {
        kit::Button* button = PauseButton(form);
        ASSERT_NE(button, nullptr);
        // A batch abandoned while paused: the next run starts unpaused.
        Deliver(form, MSG_DOWNLOAD_PAUSED, 0, 1);
        EXPECT_EQ(button->ClassName(), "btn_continue");
        // The third argument of SetRunStatus is the run's paused flag. A state change reads it
        // again, so a new unpaused run shows an enabled pause button whatever the earlier pause
        // message said.
        SetRunStatus(StateTypeDownloadFiles, kModeGame, false);
        Deliver(form, MSG_STATE_CHANGED, 0, 0);
        EXPECT_EQ(button->ClassName(), "btn_pause");
        EXPECT_TRUE(button->IsEnabled());
        SetRunStatus(StateTypeDownloadFiles, kModeGame, true);
        Deliver(form, MSG_STATE_CHANGED, 0, 0);
        EXPECT_EQ(button->ClassName(), "btn_continue");

        // A resume with no pause before it leaves the game button's text alone.
        Deliver(form, MSG_DOWNLOAD_PAUSED, 0, 0);
        EXPECT_EQ(form.gameButton->TextId(), "STRING_START_GAME");
        // Two pauses in a row still come back to the text before them.
        Deliver(form, MSG_DOWNLOAD_PAUSED, 0, 1);
        // A second pause must not store the paused text as the one to restore, or the resume below
        // would leave STRING_DLC_PAUSED.
        Deliver(form, MSG_DOWNLOAD_PAUSED, 0, 1);
        Deliver(form, MSG_DOWNLOAD_PAUSED, 0, 0);
        EXPECT_EQ(form.gameButton->TextId(), "STRING_START_GAME");
    });
}

// counts packs the done count in the low 16 bits and the total above them. 50 + (100 << 16) shows
// (50/100). 40000 and 50000 are above 32767, so reading them as signed 16-bit values would show
// negatives. A zero word shows no text. percent is the bar value.
TEST(AssetCheckPage, ShowsTheCountsUnsignedAndTheBar) {
    struct CheckCase {
        uint64_t counts;
        uint64_t percent;
        const char* text;
    };
    const CheckCase cases[] = {
        {50 + (100ull << 16), 40, "(50/100)"},
        {0, 70, ""},
        {40000 + (50000ull << 16), 90, "(40000/50000)"},
    };
    WithDownloadPage("en", [&](MainForm& form) {
        // On the download page the check message changes nothing; the road's own check may have filled the
        // check page before.
        const std::string countBefore = AssetPageText(form, kCheckPage, "text_check_asset");
        const double barBefore = BarValue(form, kCheckPage);
        // 5 of 9 at 30% is sent while the download page shows; both check-page controls must keep
        // the values recorded above.
        Deliver(form, MSG_CHECK_PROGRESS, 5 + (9ull << 16), 30);
        EXPECT_EQ(AssetPageText(form, kCheckPage, "text_check_asset"), countBefore);
        EXPECT_DOUBLE_EQ(BarValue(form, kCheckPage), barBefore);

        // The prepare state brings the check page forward, and only then do check messages fill
        // it.
        SetRunStatus(StateTypePrepare, kModeGame);
        Deliver(form, MSG_STATE_CHANGED, 0, 0);
        ASSERT_EQ(CurrentAssetPage(form), kCheckPage);
        for (const CheckCase& c : cases) {
            SCOPED_TRACE(c.text);
            Deliver(form, MSG_CHECK_PROGRESS, c.counts, c.percent);
            EXPECT_EQ(AssetPageText(form, kCheckPage, "text_check_asset"), c.text);
            EXPECT_DOUBLE_EQ(BarValue(form, kCheckPage), static_cast<double>(c.percent));
        }
        uitest::SaveScreenshot(uitest::Grab(form), "status_check_page_en");

        // A pause while the check page shows still marks the game button.
        form.gameButton->SetTextId("STRING_START_GAME");
        Deliver(form, MSG_DOWNLOAD_PAUSED, 0, 1);
        EXPECT_EQ(form.gameButton->TextId(), "STRING_DLC_PAUSED");
        Deliver(form, MSG_DOWNLOAD_PAUSED, 0, 0);
        EXPECT_EQ(form.gameButton->TextId(), "STRING_START_GAME");
    });
}

}  // namespace

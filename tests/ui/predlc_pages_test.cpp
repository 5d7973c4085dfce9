// The pre-download pages, the confirmation and the details panel over the embedded skin, driven offscreen
// with mouse and key events on a stand-in main window that holds the real tab_predlc.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/launcher_data.h"
#include "kit/model/box.h"
#include "kit/model/text_controls.h"
#include "kit/view/form.h"
#include "kit/view/qt_access.h"
#include "tests/kit_view/input_helpers.h"
#include "tests/kit_view/view_fixture.h"
#include "tests/resources/embedded_skin.h"
#include "tests/support/temp_dir.h"
#include "ui/predlc_form.h"
#include "ui/predlc_pages.h"
#include "ui/predlc_popup_form.h"
#include "util/strings.h"

namespace {

namespace fs = std::filesystem;
using MainComponents::TabPreDlcBefore;
using MainComponents::TabPreDlcDownload;

// One gibibyte, 2^30 = 1073741824 bytes, so the size cases read as whole units, e.g. 2 * kGiB
// shows as "2.00G".
constexpr int64_t kGiB = int64_t{1} << 30;

// The launcher's folder for these tests: the pre-download folders are relative to it.
const test::TempDir& LauncherFolder() {
    static test::TempDir folder;
    // The comma expression changes the working directory inside the static initializer, which runs
    // once, on the first call only. Later calls return the same folder without touching the
    // current path again.
    static bool entered = (fs::current_path(folder.Path()), true);
    (void)entered;
    return folder;
}

// Pictures of each step, in the build's screenshots folder under closing/.
void SaveShot(const QImage& image, const std::string& name) {
    // SavePng writes below the screenshots folder, so the closing/ subfolder must exist before the
    // first save.
    fs::create_directories(test::ScreenshotDir() / "closing");
    test::SavePng(image, "closing/" + name);
}

// The main window with a window of its own drawn where it stands on the screen.
QImage Composite(const kit::Form& main, const kit::Form& over) {
    // The main form's picture is the canvas. The other form's picture is painted at its window
    // position relative to the main window, corrected by the difference of the two panel offsets.
    // Example: main at (100,200), the other at (300,400), equal offsets: drawn at (200,200).
    QImage shot = kit::RenderForm(main);
    QPainter painter(&shot);
    kit::Rect mainRect = main.WindowRect();
    kit::Rect overRect = over.WindowRect();
    QPoint origin = kit::WidgetOf(main)->PanelOffset() - kit::WidgetOf(over)->PanelOffset();
    painter.drawImage(overRect.left - mainRect.left + origin.x(), overRect.top - mainRect.top + origin.y(),
                      kit::RenderForm(over));
    painter.end();
    return shot;
}

// The whole RunStatus is replaced, so fields not set here take their defaults. Only StateTypeNone
// maps to the launcher mode; every other state counts as a game mode.
void SetRunStatus(StateType stateType, int preDownloadPhase, bool paused) {
    RunStatus status;
    status.stateType = stateType;
    status.stateMode = stateType == StateTypeNone ? kModeLauncher : kModeGame;
    status.preDownloadPhase = preDownloadPhase;
    status.downloadPaused = paused;
    LauncherData::Instance().SetRunStatus(status);
}

// Stands in for the main window: the real main skin, with the pre-download pages built into tab_predlc.
class MainStandIn : public kit::Form {
public:
    // These overrides make the form load the main skin folder and its skin.xml, so tab_predlc and
    // the other controls come from the real layout.
    std::string WindowClassName() const override { return "Launcher"; }
    std::string SkinFolder() const override { return "main"; }
    std::string SkinFileName() const override { return "skin.xml"; }
};

struct PreDlcScene {
    // Order matters here. LauncherFolder runs first, so the relative pre-download folders resolve
    // inside the temp folder. The skin is made current before Create. Layout runs before Find so
    // the tab exists with a rect, and again after the pages are built so their controls have rects
    // before any click.
    explicit PreDlcScene(const std::string& language = "en") : skin(language) {
        LauncherFolder();
        skin.skin.MakeCurrent();
        SetRunStatus(StateTypeNone, PreDownloadNoJob, false);
        main = new MainStandIn();
        EXPECT_TRUE(main->Create());
        main->MoveTo(100, 200);
        main->Show();
        kit::WidgetOf(*main)->LayoutNow();
        tab = main->Find<kit::TabBox>("tab_predlc");
        MainComponents::BuildPreDlcPages(*tab);
        kit::WidgetOf(*main)->LayoutNow();
        LauncherData::Instance().mainWindow = main->Handle();
    }
    // The pages are cleared while the tab still exists, and only then is the form deleted. The
    // short spin lets events queued for the closed window run inside this scene rather than in the
    // next one.
    ~PreDlcScene() {
        MainComponents::ClearPreDlcPages(*tab);
        LauncherData::Instance().mainWindow = platform::kNoWindow;
        delete main;
        test::Spin(50);
    }
    // Yields null if the item at PreDlcPageBefore is not a TabPreDlcBefore.
    TabPreDlcBefore* Before() const { return dynamic_cast<TabPreDlcBefore*>(tab->ItemAt(PreDlcPageBefore)); }
    TabPreDlcDownload* Download() const { return MainComponents::DownloadPageOf(*tab); }
    // Each page is searched on its own because pages reuse names such as btn_download_ctrl and
    // text_info. The cast assumes the page item is a kit::Box.
    kit::Control* InPage(int page, const char* name) const {
        return dynamic_cast<kit::Box*>(tab->ItemAt(page))->FindSubControl(name);
    }
    std::string Text(int page, const char* name) const {
        return dynamic_cast<kit::Label*>(InPage(page, name))->GetText();
    }
    std::string Language(const char* id) const { return skin.language.GetText(id); }
    // Layout runs right after the page change, so controls that became visible have rects before
    // they are read or clicked.
    void Show(int64_t page, int32_t phase) {
        MainComponents::ShowPreDlcPage(*tab, page, phase);
        kit::WidgetOf(*main)->LayoutNow();
    }
    // Pages share control names: a click goes to the control of the page given.
    void ClickInPage(int page, const char* name) const { test::Click(*main, InPage(page, name)->GetRect()); }
    void Screenshot(const std::string& name) const { SaveShot(kit::RenderForm(*main), name); }

    // Built in the constructor's initializer list, before the body makes this skin current.
    test::EmbeddedSkin skin;
    MainStandIn* main = nullptr;
    kit::TabBox* tab = nullptr;
};

void RunUi(const std::function<void()>& body) { test::RunOnUiThread(body); }

TEST(PreDlcDownloadPage, ProgressShowsPercentBarAndSizes) {
    struct Case {
        const char* language;
        int64_t total;
        int64_t done;
        const char* percent;
        double bar;
        const char* sizes;
    };
    // 1 of 3 gives 33% and a bar of 33.33, with the Turkish percent sign first. A zero total shows
    // as 100%. Three bytes round to " 0.00KB". 1 GiB of 2 GiB gives "( 1.00G/ 2.00G)".
    const Case cases[] = {
        {"en", 3, 1, "33%", 100.0f / 3, "( 0.00KB/ 0.00KB)"},
        {"tr", 3, 1, "%33", 100.0f / 3, "( 0.00KB/ 0.00KB)"},
        {"en", 0, 0, "100%", 100, "( 0.00KB/ 0.00KB)"},
        {"en", 2 * kGiB, kGiB, "50%", 50, "( 1.00G/ 2.00G)"},
        {"en", 5 * 1024 * 1024, 5 * 1024 * 1024, "100%", 100, "( 5.00M/ 5.00M)"},
    };
    RunUi([&] {
        for (const Case& c : cases) {
            PreDlcScene scene(c.language);
            scene.Show(PreDlcPageDownload, PreDlcPhaseDownloading);
            TabPreDlcDownload* page = scene.Download();
            page->ShowProgress(c.total, c.done);
            EXPECT_EQ(scene.Text(PreDlcPageDownload, "text_info"), c.percent)
                << c.language << " " << c.done << "/" << c.total;
            EXPECT_NEAR(dynamic_cast<kit::Progress*>(scene.InPage(PreDlcPageDownload, "progress"))->Value(), c.bar,
                        0.01);
            // sizeText is the figure the details panel shows; the page label only carries the
            // percent.
            EXPECT_EQ(page->sizeText, c.sizes);

            // More done than in all: the figures are kept for the game's query, the display stays.
            page->ShowProgress(c.total, c.total + 7);
            EXPECT_EQ(page->totalBytes, c.total);
            EXPECT_EQ(page->doneBytes, c.total + 7);
            EXPECT_EQ(scene.Text(PreDlcPageDownload, "text_info"), c.percent);
            EXPECT_EQ(page->sizeText, c.sizes);
        }
    });
}

TEST(PreDlcDownloadPage, PageMessagesSelectOrKeepThePageAndRefreshIt) {
    struct Step {
        int64_t page;
        int32_t phase;
        int shownPage;
        const char* buttonClass;  // of the download page's button; null when that page is not shown
        const char* titleId;
    };
    // Pages 0 to 3 select themselves. Page -1 with phase -1 keeps the download page and shows it
    // paused. Out-of-range page numbers 4 and 7 also keep page 2, but the phase still refreshes
    // the button and the title.
    const Step steps[] = {
        {1, 0, 1, nullptr, nullptr},
        {2, 0, 2, "btn_pause_predlc", "STRING_CHECK_ASSET"},
        {2, 1, 2, "btn_pause_predlc", "STRING_PREDLC_DOWNLOAD"},
        {-1, -1, 2, "btn_continue_predlc", "STRING_PREDLC_PAUSE"},  // an update run interrupts the job
        {4, 1, 2, "btn_pause_predlc", "STRING_PREDLC_DOWNLOAD"},    // out of range: the page stays, refreshed
        {7, -1, 2, "btn_continue_predlc", "STRING_PREDLC_PAUSE"},
        {3, 0, 3, nullptr, nullptr},
        {0, 0, 0, nullptr, nullptr},
    };
    RunUi([&] {
        PreDlcScene scene;
        for (const Step& s : steps) {
            scene.Show(s.page, s.phase);
            // An assert is used because every later step starts from the page this one left.
            ASSERT_EQ(scene.tab->CurSel(), s.shownPage) << "page " << s.page << " phase " << s.phase;
            // Steps on other pages have no download button or title to check.
            if (s.buttonClass == nullptr) continue;
            EXPECT_EQ(scene.InPage(PreDlcPageDownload, "btn_download_ctrl")->ClassName(), s.buttonClass)
                << s.page << " " << s.phase;
            EXPECT_EQ(scene.Text(PreDlcPageDownload, "text_title"), scene.Language(s.titleId));
            EXPECT_EQ(scene.Download()->phase, s.phase);
        }
        scene.Screenshot("predlc_page_finish.png");
    });
}

TEST(PreDlcDownloadPage, PausedPhaseResetsSpeedAndStopsTheTitle) {
    RunUi([] {
        PreDlcScene scene;
        scene.Show(PreDlcPageDownload, PreDlcPhaseDownloading);
        TabPreDlcDownload* page = scene.Download();
        // 3725 seconds are 1 h 2 min 5 s, hence "01:02:05". 3 * 1024 * 1024 bytes per second read
        // as " 3.00M/S".
        page->ShowSpeed(3725, 3 * 1024 * 1024);
        EXPECT_EQ(page->timeText, "01:02:05");
        EXPECT_EQ(page->speedText, " 3.00M/S");
        EXPECT_EQ(page->remainingSeconds, 3725);
        EXPECT_EQ(page->speed, 3 * 1024 * 1024);

        // PreDlcPageUnchanged keeps the download page selected and changes only the phase. The
        // paused phase blanks the speed and time texts, while remainingSeconds and speed are not
        // checked here.
        scene.Show(PreDlcPageUnchanged, PreDlcPhasePaused);
        EXPECT_EQ(page->speedText, "0KB/S");
        EXPECT_EQ(page->timeText, "--:--:--");
        EXPECT_EQ(scene.Text(PreDlcPageDownload, "text_title"), "Paused");
        // A tick while paused must not add dots to "Paused".
        MainComponents::TickPreDlcPages(*scene.tab);
        EXPECT_EQ(scene.Text(PreDlcPageDownload, "text_title"), "Paused");
        scene.Screenshot("predlc_page_paused.png");
    });
}

TEST(PreDlcDownloadPage, TitleDotsStepEveryTickOnlyWhileRunning) {
    RunUi([] {
        PreDlcScene scene;
        scene.Show(PreDlcPageDownload, PreDlcPhaseDownloading);
        const std::string title = scene.Language("STRING_PREDLC_DOWNLOAD");
        // The dots run through four states, ".", "..", "..." and back to "", so the fifth tick
        // shows "." again.
        for (const char* dots : {".", "..", "...", "", "."}) {
            MainComponents::TickPreDlcPages(*scene.tab);
            EXPECT_EQ(scene.Text(PreDlcPageDownload, "text_title"), title + dots);
        }
        scene.Screenshot("predlc_page_dots.png");

        // While an update runs, or the downloads are paused, the title holds still.
        for (auto [stateType, paused] : {std::pair{StateTypeCheckVersion, false}, std::pair{StateTypeNone, true}}) {
            SetRunStatus(stateType, PreDownloadDownloading, paused);
            const std::string before = scene.Text(PreDlcPageDownload, "text_title");
            MainComponents::TickPreDlcPages(*scene.tab);
            EXPECT_EQ(scene.Text(PreDlcPageDownload, "text_title"), before);
        }
    });
}

TEST(PreDlcDownloadPage, PauseAndResumeKeepThePhaseAndThePlayersMark) {
    RunUi([] {
        PreDlcScene scene;
        scene.Show(PreDlcPageDownload, PreDlcPhaseDownloading);
        TabPreDlcDownload* page = scene.Download();
        kit::Control* button = scene.InPage(PreDlcPageDownload, "btn_download_ctrl");

        // The click pauses through the worker: the button waits for the paused message.
        SetRunStatus(StateTypeEnterGame, PreDownloadDownloading, false);
        scene.ClickInPage(PreDlcPageDownload, "btn_download_ctrl");
        EXPECT_FALSE(button->IsEnabled());

        SetRunStatus(StateTypeEnterGame, PreDownloadDownloading, true);
        // The run status is set to paused before ShowPaused(1), matching what the worker would
        // report. The page keeps the running phase in savedPhase, so ShowPaused(0) can restore
        // phase 1.
        page->ShowPaused(1);
        EXPECT_TRUE(button->IsEnabled());
        EXPECT_EQ(button->ClassName(), "btn_continue_predlc");
        EXPECT_EQ(page->phase, -1);
        EXPECT_EQ(page->savedPhase, 1);
        EXPECT_EQ(scene.Text(PreDlcPageDownload, "text_title"), "Paused");
        EXPECT_TRUE(LauncherData::Instance().Snapshot().preDownloadPaused);
        scene.Screenshot("predlc_page_paused_by_player.png");

        SetRunStatus(StateTypeEnterGame, PreDownloadDownloading, false);
        page->ShowPaused(0);
        EXPECT_EQ(button->ClassName(), "btn_pause_predlc");
        EXPECT_EQ(page->phase, 1);
        EXPECT_EQ(scene.Text(PreDlcPageDownload, "text_title"), scene.Language("STRING_PREDLC_DOWNLOAD"));
        EXPECT_FALSE(LauncherData::Instance().Snapshot().preDownloadPaused);
    });
}

TEST(PreDlcDownloadPage, ContinueWithoutAJobStartsOne) {
    RunUi([] {
        PreDlcScene scene;
        scene.Show(PreDlcPageDownload, PreDlcPhasePaused);
        // A paused state with the job disabled: the continue click must unpause and enable it. The
        // button stays disabled until a page message arrives.
        LauncherData::Instance().SetPreDownloadPaused(true);
        LauncherData::Instance().SetPreDownloadEnabled(false);
        scene.ClickInPage(PreDlcPageDownload, "btn_download_ctrl");
        EXPECT_FALSE(scene.InPage(PreDlcPageDownload, "btn_download_ctrl")->IsEnabled());
        const SharedFields shared = LauncherData::Instance().Snapshot();
        EXPECT_FALSE(shared.preDownloadPaused);
        EXPECT_TRUE(shared.preDownloadEnabled);
    });
}

// An unfinished pre-download of the offered version lies in its folder.
struct UnfinishedPreDownload {
    // The tmp_ version map marks the folder as an unfinished download. The offered version is set
    // to the folder's name, 1_0_2, so the page can match the two.
    UnfinishedPreDownload() {
        fs::create_directories(folder);
        std::ofstream(folder / "tmp_predownload_version_map.txt") << "{}";
        LauncherData::Instance().SetPreDownloadVersion("1_0_2");
    }
    // The whole update tree and the offered version are removed, so later cases find no unfinished
    // download.
    ~UnfinishedPreDownload() {
        fs::remove_all(LauncherFolder().Path() / "update");
        LauncherData::Instance().SetPreDownloadVersion("");
    }
    // Initialized before the constructor body runs; calling LauncherFolder here also fixes the
    // working directory.
    fs::path folder = LauncherFolder().Path() / "update/predownload/1_0_2";
};

TEST(PreDlcBeforePage, AnUnfinishedPreDownloadContinuesWithoutAsking) {
    RunUi([] {
        PreDlcScene scene;
        // With nothing on disk, the page offers a fresh download with the before text.
        EXPECT_EQ(scene.InPage(PreDlcPageBefore, "btn_download_ctrl")->ClassName(), "btn_download_predlc");
        EXPECT_EQ(dynamic_cast<kit::Label*>(scene.InPage(PreDlcPageBefore, "text_info"))->TextId(),
                  "STRING_PREDLC_BEFORE");

        UnfinishedPreDownload unfinished;
        LauncherData::Instance().SetPreDownloadEnabled(false);
        scene.Show(PreDlcPageBefore, PreDlcPhaseChecking);
        kit::Control* button = scene.InPage(PreDlcPageBefore, "btn_download_ctrl");
        EXPECT_EQ(button->ClassName(), "btn_continue_predlc");
        EXPECT_EQ(dynamic_cast<kit::Label*>(scene.InPage(PreDlcPageBefore, "text_info"))->TextId(),
                  "STRING_PREDLC_CONTINUE");
        scene.Screenshot("predlc_page_continue.png");

        scene.ClickInPage(PreDlcPageBefore, "btn_download_ctrl");
        EXPECT_FALSE(button->IsEnabled());
        EXPECT_TRUE(LauncherData::Instance().Snapshot().preDownloadEnabled);
        // The posted work is drained first, so a confirmation that would open later would already
        // exist when it is looked for.
        test::DrainUi();
        EXPECT_EQ(kit::Form::FindByClass("PreDlcForm"), nullptr);
    });
}

TEST(PreDlcBeforePage, TheConfirmationStartsTheJobAndCancelChangesNothing) {
    RunUi([] {
        PreDlcScene scene;
        scene.Show(PreDlcPageBefore, PreDlcPhaseChecking);
        kit::Control* button = scene.InPage(PreDlcPageBefore, "btn_download_ctrl");
        // Cancel runs before confirm, because confirming enables the job. The flag is reset to
        // false on each round.
        for (const char* answer : {"btn_cancel", "btn_confirm"}) {
            LauncherData::Instance().SetPreDownloadEnabled(false);
            scene.ClickInPage(PreDlcPageBefore, "btn_download_ctrl");
            kit::Form* form = kit::Form::FindByClass("PreDlcForm");
            ASSERT_NE(form, nullptr) << answer;
            // The modal confirmation disables the main window for as long as it is open.
            EXPECT_FALSE(scene.main->IsWindowEnabled());
            kit::WidgetOf(*form)->LayoutNow();
            test::ClickControl(*form, answer);
            ASSERT_TRUE(test::SpinUntil([] { return kit::Form::FindByClass("PreDlcForm") == nullptr; }));
            // The form's result is posted after it closes; draining runs it before the flag and
            // the button are read.
            test::DrainUi();
            EXPECT_TRUE(scene.main->IsWindowEnabled());
            const bool confirmed = std::string(answer) == "btn_confirm";
            EXPECT_EQ(LauncherData::Instance().Snapshot().preDownloadEnabled, confirmed) << answer;
            // After a confirm the button stays disabled, waiting for the job; after a cancel it is
            // usable again.
            EXPECT_EQ(button->IsEnabled(), !confirmed) << answer;
        }
    });
}

// ---- the confirmation

struct OpenedPreDlcForm {
    explicit OpenedPreDlcForm(kit::Form& owner) {
        // The callback captures this, so the struct must stay where it is while the form lives.
        // Every call is recorded, so a result delivered twice shows up as two entries.
        form = new PreDlcForm([this](int result) { results.push_back(result); });
        EXPECT_TRUE(form->ShowModal(&owner, nullptr));
        kit::WidgetOf(*form)->LayoutNow();
    }
    // Waits for the window to go and the posted result to arrive.
    void WaitClosed() {
        EXPECT_TRUE(test::SpinUntil([] { return kit::Form::FindByClass("PreDlcForm") == nullptr; }));
        test::DrainUi();
    }
    PreDlcForm* form;
    std::vector<int> results;
};

TEST(PreDlcConfirmation, EveryWayOutGivesItsResultOnce) {
    struct Case {
        const char* how;
        std::function<void(PreDlcForm&)> act;
        int result;
    };
    auto focus = [](PreDlcForm& form, const char* name) {
        // Tab is pressed at most six times, until the named control has focus. The assert after
        // the loop fails the case if it never gets there.
        for (int i = 0; i < 6 && form.Window()->GetFocus() != form.FindControl(name); ++i) {
            test::SendKey(form, Qt::Key_Tab);
        }
        ASSERT_EQ(form.Window()->GetFocus(), form.FindControl(name));
    };
    // As the cases expect, Enter confirms even with focus on btn_cancel. Esc, the frame's close,
    // btn_close and btn_cancel each give 0.
    const std::vector<Case> cases = {
        {"Enter", [](PreDlcForm& f) { test::SendKey(f, Qt::Key_Return, "\r"); }, 1},
        {"Enter on btn_cancel",
         [&](PreDlcForm& f) {
             focus(f, "btn_cancel");
             test::SendKey(f, Qt::Key_Return, "\r");
         },
         1},
        {"Esc", [](PreDlcForm& f) { test::SendKey(f, Qt::Key_Escape); }, 0},
        {"frame close", [](PreDlcForm& f) { kit::WidgetOf(f)->close(); }, 0},
        {"btn_close", [](PreDlcForm& f) { test::ClickControl(f, "btn_close"); }, 0},
        {"btn_cancel", [](PreDlcForm& f) { test::ClickControl(f, "btn_cancel"); }, 0},
        {"btn_confirm", [](PreDlcForm& f) { test::ClickControl(f, "btn_confirm"); }, 1},
    };
    RunUi([&] {
        PreDlcScene scene;
        for (const Case& c : cases) {
            OpenedPreDlcForm opened(*scene.main);
            c.act(*opened.form);
            opened.WaitClosed();
            // Exactly one result per way out: a missing or doubled callback fails here.
            EXPECT_EQ(opened.results, std::vector<int>{c.result}) << c.how;
            EXPECT_TRUE(scene.main->IsWindowEnabled()) << c.how;
        }
    });
}

TEST(PreDlcConfirmation, ShowsTheNeededSizeAndTheFreeSpace) {
    struct Case {
        uint64_t needed;
        const char* text;
    };
    // 1536 * 1024 bytes are 1.5 MiB, shown as " 1.50M". Zero still shows a KB figure.
    const Case cases[] = {{0, " 0.00KB"}, {3 * uint64_t{kGiB}, " 3.00G"}, {1536 * 1024, " 1.50M"}};
    RunUi([&] {
        PreDlcScene scene;
        for (const Case& c : cases) {
            LauncherData::Instance().SetPreDownloadSize(c.needed);
            OpenedPreDlcForm opened(*scene.main);
            EXPECT_EQ(opened.form->Find<kit::Label>("text_size_value")->GetText(), c.text);
            const std::string space = opened.form->Find<kit::Label>("text_space_value")->GetText();
            // Free space depends on the machine, so only the unit suffix is checked.
            EXPECT_TRUE(space.ends_with("G") || space.ends_with("M") || space.ends_with("KB")) << space;
            if (c.needed == 3 * uint64_t{kGiB}) {
                SaveShot(Composite(*scene.main, *opened.form), "predlc_confirm_en.png");
            }
            test::SendKey(*opened.form, Qt::Key_Escape);
            opened.WaitClosed();
        }
        // The size is reset, so later cases do not open the confirmation with 3 GiB.
        LauncherData::Instance().SetPreDownloadSize(0);
    });
}

TEST(PreDlcConfirmation, ArabicRowsReadValueFirstAndEndAtTheRightEdge) {
    RunUi([] {
        PreDlcScene scene("ar");
        LauncherData::Instance().SetPreDownloadSize(3 * uint64_t{kGiB});
        OpenedPreDlcForm opened(*scene.main);
        PreDlcForm& form = *opened.form;
        kit::Rect content = form.FindControl("content")->GetRect();
        for (auto [row, title, value] : {std::tuple{"size_box", "text_size_title", "text_size_value"},
                                         std::tuple{"space_box", "text_space_title", "text_space_value"}}) {
            kit::Rect rowRect = form.FindControl(row)->GetRect();
            kit::Rect titleRect = form.FindControl(title)->GetRect();
            kit::Rect valueRect = form.FindControl(value)->GetRect();
            // Right to left: the value lies left of its title, and the title ends at the row's
            // right edge.
            EXPECT_LE(valueRect.right, titleRect.left) << row;
            EXPECT_EQ(titleRect.right, rowRect.right) << row;
            EXPECT_NEAR(rowRect.right, content.right + 6, 1) << row;  // the text's right margin in the skin
        }
        SaveShot(kit::RenderForm(form), "predlc_confirm_ar.png");
        test::SendKey(form, Qt::Key_Escape);
        opened.WaitClosed();
        LauncherData::Instance().SetPreDownloadSize(0);
    });
}

// ---- the details panel

TEST(PreDlcPopup, MarginFollowsTheDisplayScaleAndThePanelStaysOnScreen) {
    // These pairs match a 5-pixel margin times scale / 100, rounded to the nearest pixel, e.g. 175
    // gives 8.75, then 9, and 150 gives 7.5, then 8.
    const std::pair<int, int> margins[] = {{100, 5}, {125, 6}, {150, 8}, {175, 9}, {200, 10}};
    for (auto [scale, margin] : margins) EXPECT_EQ(PopupMargin(scale), margin) << scale;

    struct Case {
        kit::Rect main;
        kit::Rect anchor;
        int scale;
        kit::Point at;
    };
    // The anchor is relative to the main window, and the panel is 318 x 212. First case: x = 1440
    // - 318 - 5 = 1117, y = 200 + 560 - 5 - 212 = 543. In the second case y would be -117 and
    // stays at 0. In the third, x would be -123 and stays at 0.
    const Case cases[] = {
        {{100, 200, 1440, 950}, {370, 560, 1320, 624}, 100, {1440 - 318 - 5, 200 + 560 - 5 - 212}},
        {{0, 0, 1340, 750}, {370, 100, 1320, 164}, 100, {1340 - 318 - 5, 0}},   // high anchor at the screen's top
        {{-900, 0, 200, 750}, {370, 560, 1320, 624}, 100, {0, 560 - 5 - 212}},  // mostly off the left edge
        // 150 %: 8 device pixels, 2010 - 477 - 8 = 1525 and 840 - 8 - 318 = 514 device pixels.
        {{0, 0, 1340, 750}, {370, 560, 1320, 624}, 150, {1017, 343}},
    };
    // At 150 % the device results, 1525 and 514, divided by 1.5 give 1016.67 and 342.67, which
    // round to 1017 and 343.
    for (const Case& c : cases) EXPECT_EQ(PopupPosition(c.main, c.anchor, {318, 212}, c.scale), c.at) << c.scale;
}

TEST(PreDlcPopup, HoverOpensOnePanelAboveTheAreaAndLeavingClosesIt) {
    RunUi([] {
        PreDlcScene scene;
        scene.Show(PreDlcPageDownload, PreDlcPhaseDownloading);
        TabPreDlcDownload* page = scene.Download();
        // 1 GiB of 4 GiB gives "( 1.00G/ 4.00G)"; 125 seconds give "00:02:05".
        page->ShowProgress(4 * kGiB, kGiB);
        page->ShowSpeed(125, 2 * 1024 * 1024);

        kit::Rect hint = scene.InPage(PreDlcPageDownload, "box_hint")->GetRect();
        // Moving without a button over a point 4 pixels inside box_hint opens the panel, which
        // appears after a delay, hence the spin.
        test::SendMouse(*scene.main, QEvent::MouseMove, hint.left + 4, hint.top + 4, Qt::NoButton);
        ASSERT_TRUE(test::SpinUntil([&] { return page->Popup() != nullptr; }));
        PreDlcPopupForm* popup = page->Popup();
        EXPECT_EQ(popup->Find<kit::Label>("text_dlc_size")->GetText(), "( 1.00G/ 4.00G)");
        EXPECT_EQ(popup->Find<kit::Label>("text_dlc_time")->GetText(), "00:02:05");
        EXPECT_EQ(popup->Find<kit::Label>("text_dlc_speed")->GetText(), " 2.00M/S");

        kit::Rect mainRect = scene.main->WindowRect();
        kit::Rect tabRect = scene.tab->GetRect();
        kit::Rect at = popup->WindowRect();
        // The panel's right edge sits 5 pixels inside the main window, and its bottom sits 5
        // pixels above the tab's top.
        EXPECT_EQ(at.right, mainRect.right - 5);
        EXPECT_EQ(at.bottom, mainRect.top + tabRect.top - 5);

        // New figures go into the shown panel.
        page->ShowSpeed(60, 1024);
        EXPECT_EQ(popup->Find<kit::Label>("text_dlc_time")->GetText(), "00:01:00");
        EXPECT_EQ(popup->Find<kit::Label>("text_dlc_speed")->GetText(), " 1.00KB/S");

        SaveShot(Composite(*scene.main, *popup), "predlc_popup.png");

        // Over the labels inside the box: the same panel, no second one.
        platform::WindowHandle first = popup->Handle();
        kit::Rect info = scene.InPage(PreDlcPageDownload, "text_info")->GetRect();
        test::SendMouse(*scene.main, QEvent::MouseMove, info.left + 2, info.top + 4, Qt::NoButton);
        // The spin gives time for a second panel to open if moving onto a child label were taken
        // as leaving box_hint.
        test::Spin(600);
        ASSERT_NE(page->Popup(), nullptr);
        EXPECT_EQ(page->Popup()->Handle(), first);

        // Off the box: the panel goes.
        kit::Rect game = scene.main->FindControl("btn_game")->GetRect();
        test::SendMouse(*scene.main, QEvent::MouseMove, game.left + 4, game.top + 4, Qt::NoButton);
        EXPECT_TRUE(test::SpinUntil([] { return kit::Form::FindByClass("PreDlcPopupForm") == nullptr; }));
        EXPECT_EQ(page->Popup(), nullptr);
    });
}

TEST(PreDlcPopup, LeavingTheDownloadPageClosesThePanelAtTheNextTick) {
    RunUi([] {
        PreDlcScene scene;
        scene.Show(PreDlcPageDownload, PreDlcPhaseDownloading);
        TabPreDlcDownload* page = scene.Download();
        kit::Rect hint = scene.InPage(PreDlcPageDownload, "box_hint")->GetRect();
        test::SendMouse(*scene.main, QEvent::MouseMove, hint.left + 4, hint.top + 4, Qt::NoButton);
        ASSERT_TRUE(test::SpinUntil([&] { return page->Popup() != nullptr; }));

        // Switching to the finish page does not close the panel by itself; the next tick does.
        scene.Show(PreDlcPageFinish, PreDlcPhaseChecking);
        EXPECT_NE(page->Popup(), nullptr);
        MainComponents::TickPreDlcPages(*scene.tab);
        EXPECT_EQ(page->Popup(), nullptr);
        // Popup() is cleared at the tick, while the window itself may take a little longer to go.
        EXPECT_TRUE(test::SpinUntil([] { return kit::Form::FindByClass("PreDlcPopupForm") == nullptr; }));
    });
}

}  // namespace

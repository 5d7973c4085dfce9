// The main window's content areas driven as a player does: the titles and the community buttons of the
// launcher's configuration, the web view's placeholder without the browser runtime, and, over a test skin
// that has their controls, the carousel, the news tabs and the hover hint; over a skin whose texts cannot be
// used or would harm, the built-in texts, a title without reordering controls and fonts within their bound.
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/carousel_ticker.h"
#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "kit/model/common_config.h"
#include "kit/model/global_skin.h"
#include "kit/model/language_table.h"
#include "kit/model/skin.h"
#include "kit/model/text_controls.h"
#include "kit/view/qt_access.h"
#include "resources/embedded.h"
#include "tests/support/fault_server.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/settings_fixture.h"
#include "ui/carousel.h"
#include "ui/hover_hint.h"
#include "ui/news_tabs.h"

namespace {

namespace fs = std::filesystem;

// Collects each jump-link button's data id in display order, so the result can be compared
// directly with the key order of the configuration's jump links.
std::vector<std::string> ButtonKeys(const MainForm& main) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < main.jumpLinks->Count(); ++i) keys.push_back(main.jumpLinks->ItemAt(i)->DataId());
    return keys;
}

// The configured titles appear on the window, and the jump-link buttons follow the configuration's
// order. Each button click opens its address and posts one community click event. A links-ready
// message rebuilds the buttons in the new order.
TEST(MainContent, TitlesAndCommunityButtonsComeFromTheConfiguration) {
    uitest::LauncherUi launcher;
    settingstest::TelemetryRecorder servers(launcher);
    settingstest::UrlRecorder opened(launcher);
    launcher.Run([&](MainForm& main) {
        LauncherData& data = LauncherData::Instance();
        ASSERT_NE(main.titleMain, nullptr);
        EXPECT_EQ(main.titleMain->GetText(), data.titles.at("title_main"));
        // The configured main title holds a line break, and the control keeps it rather than
        // flattening the text to one line.
        EXPECT_NE(main.titleMain->GetText().find('\n'), std::string::npos);
        EXPECT_EQ(main.titleSub->GetText(), data.titles.at("title_sub"));

        ASSERT_NE(main.jumpLinks, nullptr);
        std::vector<std::string> keys;
        for (const kit::JumpLink& link : data.jumpLinks) keys.push_back(link.key);
        // This is fatal because the click loop below finds each key's button by its position in
        // keys, which is only valid when both orders match.
        ASSERT_EQ(ButtonKeys(main), keys);
        ASSERT_EQ(keys.front(), "Forum_discord");
        ASSERT_EQ(keys.back(), "FAQ");
        uitest::SaveScreenshot(uitest::Grab(main), "main_titles_and_links");

        // Each click opens the link's address and reports the community click.
        std::string expected;
        for (const std::string& key : keys) {
            uitest::HoverControl(main, "jump_links");
            // The range-for binds key to the vector's own element, so its address minus
            // keys.data() is its index: the third key gives 2, and the third button is clicked.
            kit::Control* button = main.jumpLinks->ItemAt(static_cast<std::size_t>(&key - keys.data()));
            const kit::Rect& r = button->GetRect();
            uitest::Click(main, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            // The recorder's text grows over the whole test, so the expectation grows too: after
            // two clicks it is the first address, a newline, the second address and a newline.
            expected += data.links.at(key) + "\n";
            EXPECT_TRUE(opened.WaitFor(expected)) << key << ": " << opened.Opened();
        }
        // Waits for as many bodies of that event as there are buttons; bodies of other ui types
        // may arrive too, which is why the loop below filters on community.
        const std::vector<std::string> clicks = servers.WaitForBodies("qvrolepcstarteruiclick", keys.size());
        std::vector<std::string> actions;
        for (const std::string& body : clicks) {
            if (body.find("\"uitype\":\"community\"") == std::string::npos) continue;
            // 10 is the length of the pattern "action":" with its quotes, so at points at the
            // value's first character; substr then takes everything up to the next quote.
            const std::size_t at = body.find("\"action\":\"") + 10;
            actions.push_back(body.substr(at, body.find('"', at) - at));
        }
        // Only community bodies are counted, so this checks that exactly one event arrived per
        // button.
        ASSERT_EQ(actions.size(), keys.size());
        EXPECT_EQ(actions.front(), "discord");
        // The event's action is written lower-cased.
        EXPECT_EQ(actions.back(), "faq");

        // A skin reload with a new configuration: the buttons follow its order.
        std::reverse(data.jumpLinks.begin(), data.jumpLinks.end());
        // The window rebuilds the buttons from data.jumpLinks on this message. DrainUi runs the
        // posted message before the order is checked.
        data.SendToMainWindow(MSG_LINKS_READY, 0, 0);
        uitest::DrainUi();
        // The expected keys are reversed too, to match the reversed configuration.
        std::reverse(keys.begin(), keys.end());
        EXPECT_EQ(ButtonKeys(main), keys);
    });
}

// Without the browser runtime, both web views stay placeholders, even after content is announced.
// Nothing is fetched or opened, and the placeholder area's pixels stay the same.
TEST(MainContent, WithoutTheBrowserRuntimeTheWebViewsArePlaceholders) {
    test::FaultServer page;
    // A local server serves a colored page and records every request, so the test can show the
    // page was never fetched.
    page.AddFile("/activity", "<html><body style=\"background:#1d3557\">activity</body></html>");
    uitest::LauncherUi launcher;
    // The recorder is given an ActivityURL entry naming the local page, so a real fetch would
    // reach the server above.
    settingstest::TelemetryRecorder servers(launcher, "\"ActivityURL\" : \"" + page.BaseUrl() + "activity\"");
    settingstest::UrlRecorder opened(launcher);
    launcher.Run([&](MainForm& main) {
        // Runs before and after the content message. Both web-view pointers must stay null, and
        // the named controls must remain placeholder controls with the skin's 490 width and 305
        // height.
        auto placeholdersStand = [&main] {
            EXPECT_EQ(main.webView, nullptr);
            EXPECT_EQ(main.webViewDebug, nullptr);
            EXPECT_NE(dynamic_cast<MainComponents::CefDummyControl*>(main.FindControl("webview")), nullptr);
            EXPECT_NE(dynamic_cast<MainComponents::CefDummyControl*>(main.FindControl("webview_debug")), nullptr);
            EXPECT_EQ(main.FindControl("webview")->GetRect().Width(), 490);
            EXPECT_EQ(main.FindControl("webview_debug")->GetRect().Height(), 305);
        };
        placeholdersStand();
        // The picture taken before the message, used for a pixel comparison of the placeholder
        // area.
        const QImage before = uitest::Grab(main);

        // The announced content finds no view: the page is neither fetched nor opened outside, and the
        // window's own picture stays where the view would be.
        LauncherData::Instance().SetActivityAddr(page.BaseUrl() + "activity?from=gate");
        LauncherData::Instance().SendToMainWindow(MSG_CONTENT_READY, 0, 0);
        uitest::DrainUi();
        placeholdersStand();
        // Waits for any pending openers to finish, so a late open would still show up in the
        // empty-string check below.
        EXPECT_TRUE(opened.WaitForOpenersToEnd());
        EXPECT_EQ(opened.Opened(), "");
        EXPECT_TRUE(page.Requests().empty());
        const QImage after = uitest::Grab(main);
        const kit::Rect& place = main.FindControl("webview")->GetRect();
        const QPoint panel = kit::WidgetOf(main)->PanelOffset();
        // The control's rect is relative to the panel, while the grab covers the whole widget.
        // With the panel at (10,30) and the control at (20,40), the area starts at (30,70).
        const QRect area(panel.x() + place.left, panel.y() + place.top, place.Width(), place.Height());
        EXPECT_EQ(after.copy(area), before.copy(area));
        uitest::SaveScreenshot(after, "main_web_placeholder");
    });
}

// The launcher's archive as a "resources.zip" beside the launcher, each named entry replaced by what its
// edit makes of it.
using EntryEdits = std::map<std::string, std::function<void(std::string&)>>;
// Writes the embedded archive as resources.zip in the launcher's folder. It then reads each named
// entry, applies its edit, and writes the result back over the same entry. A missing entry or a
// libzip failure fails the test.
void WriteSkinWith(const uitest::LauncherUi& launcher, const EntryEdits& edits) {
    auto bytes = EmbeddedSkinArchive();
    const fs::path zipFile = launcher.Folder() / "resources.zip";
    launcher.Dir().Write("resources.zip", std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    fs::create_directories(launcher.Folder() / "update");
    int error = 0;
    // With flags 0, the existing file is opened for editing; on failure, error receives libzip's
    // code.
    zip_t* archive = zip_open(zipFile.c_str(), 0, &error);
    ASSERT_NE(archive, nullptr);
    std::vector<std::string> contents;
    // zip_source_buffer keeps pointers into these strings until zip_close writes the archive.
    // Reserving up front stops emplace_back from reallocating and moving strings that a source
    // still points at.
    contents.reserve(edits.size());
    for (const auto& [entry, edit] : edits) {
        zip_stat_t stat;
        ASSERT_EQ(zip_stat(archive, entry.c_str(), 0, &stat), 0) << entry;
        // A zero-filled string of the entry's uncompressed size; the read below fills it.
        std::string& content = contents.emplace_back(stat.size, '\0');
        zip_file_t* file = zip_fopen(archive, entry.c_str(), 0);
        ASSERT_NE(file, nullptr);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        edit(content);
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        // ZIP_FL_OVERWRITE replaces the entry of the same name instead of failing on the
        // duplicate; zip_file_add returns the entry's index, which is at least 0.
        ASSERT_GE(zip_file_add(archive, entry.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    // The edited buffers are read and written into the file only here, so every string in contents
    // must live until this call.
    ASSERT_EQ(zip_close(archive), 0);
}

// The main window's skin with the carousel and the news controls in place of the web views.
void AddCarouselAndNews(std::string& skin) {
    // The carousel keeps the replaced view's 490 by 305 size. scrollunit equals the page width, so
    // page n sits at scroll position n times 490.
    const std::string carousel =
        R"(<Box width="490" height="305" margin="0,12,0,0">
            <HListBox name="scroll_pages" width="490" height="305" scrollunit="490"/>
            <HListBox name="dot_list" width="72" height="14" halign="center" valign="bottom" margin="0,0,0,12"/>
            <Button name="btn_scroll_left" width="36" height="60" valign="center" text="&lt;" font="system_bold_30" bkcolor="#60000000" normaltextcolor="white" disabledtextcolor="gray66"/>
            <Button name="btn_scroll_right" width="36" height="60" halign="right" valign="center" text="&gt;" font="system_bold_30" bkcolor="#60000000" normaltextcolor="white" disabledtextcolor="gray66"/>
          </Box>)";
    // The news box takes the other view's place, with the same size, right alignment and top
    // margin.
    const std::string news =
        R"(<VBox width="490" height="305" halign="right" margin="0,14,0,0" bkcolor="#90000000">
            <HListBox name="tab_labels" width="stretch" height="40"/>
            <TabBox name="tab_pages" width="stretch" height="stretch"/>
          </VBox>)";
    // Needs the exact element text; if the skin's attributes ever differ, the fatal assertion
    // stops the test instead of leaving a skin without the controls. ASSERT only leaves the
    // lambda, but gtest still records the failure.
    auto replace = [&skin](const std::string& from, const std::string& to) {
        auto at = skin.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        skin.replace(at, from.size(), to);
    };
    replace(R"(<CefControl name="webview_debug" width="490" height="305" margin="0,12,0,0"/>)", carousel);
    replace(R"(<CefControl name="webview" width="490" height="305" halign="right" margin="0,14,0,0"/>)", news);
}

// The launcher's archive with a main window that has the carousel and the news controls.
void WriteContentSkin(const uitest::LauncherUi& launcher) {
    WriteSkinWith(launcher, {{"resources/themes/default/main/skin.xml", AddCarouselAndNews}});
}

// Sets the pages and tabs in the shared launcher data, then sends the content-ready message that
// makes the window read them. It drains the UI so the controls are built before the caller checks
// them.
void ShowContent(const std::vector<CarouselEntry>& pages, const std::vector<NewsTab>& tabs) {
    LauncherData& data = LauncherData::Instance();
    data.carouselPages = pages;
    data.newsTabs = tabs;
    data.SendToMainWindow(MSG_CONTENT_READY, 0, 0);
    uitest::DrainUi();
}

// Each page pairs a picture file with a link key; the third page's key is FAQ, which the carousel
// test's picture click expects to open.
const std::vector<CarouselEntry> kThreePages = {
    {"img_predownloadBG.png", "Privacy"}, {"bg.png", "Service"}, {"img_finish.png", "FAQ"}};

// The dots' look: which dot is drawn filled (its button disabled); -1 when not exactly one.
int FilledDot(const MainForm& main) {
    // With dots enabled, disabled, enabled, the result is 1. With two disabled dots, or none, it
    // is -1.
    int filled = -1;
    for (std::size_t i = 0; i < main.dotList->Count(); ++i) {
        auto* dot = static_cast<MainComponents::ScrollDot*>(main.dotList->ItemAt(i));
        if (dot->dot->IsEnabled()) continue;
        if (filled != -1) return -1;
        filled = static_cast<int>(i);
    }
    return filled;
}

// Waits (bounded) for the carousel to move, noting the skip counts seen meanwhile.
int NextPage(const MainForm& main, std::vector<int>* skips = nullptr) {
    // Records a skip value only when it differs from the last one recorded, so each countdown step
    // appears once however often the spin polls.
    const int from = main.carouselIndex;
    uitest::SpinUntil([&] {
        if (skips != nullptr) {
            const int skip = main.carouselTicker->Skip();
            if (skips->empty() || skips->back() != skip) skips->push_back(skip);
        }
        return main.carouselIndex != from;
    });
    return main.carouselIndex;
}

// The carousel moves one page per tick and wraps from the last page to the first. A dot pick jumps
// at once and holds the page for several ticks. A click on the picture opens its page's link.
TEST(MainContent, CarouselAdvancesEveryTickAndRestsAfterAPick) {
    uitest::LauncherUi launcher;
    WriteContentSkin(launcher);
    settingstest::UrlRecorder opened(launcher);
    launcher.Run([&](MainForm& main) {
        ASSERT_NE(main.scrollPages, nullptr);
        ASSERT_NE(main.dotList, nullptr);
        ShowContent(kThreePages, {});
        ASSERT_EQ(main.dotList->Count(), 3u);
        EXPECT_EQ(main.carouselIndex, 0);
        EXPECT_EQ(FilledDot(main), 0);
        uitest::SaveScreenshot(uitest::Grab(main), "main_carousel_page0");
        std::vector<int> shown;
        // Three ticks from page 0 give 1, 2, then wrap to 0, with the first dot filled again.
        for (int i = 0; i < 3; ++i) shown.push_back(NextPage(main));
        EXPECT_EQ(shown, (std::vector<int>{1, 2, 0}));
        EXPECT_EQ(FilledDot(main), 0);

        // A pick of the second dot: four ticks pass (3, 2, 1, 0 become 2, 1, 0, -1), the fifth moves on.
        const kit::Rect& dot = main.dotList->ItemAt(1)->GetRect();
        // The click jumps to the picked page at once, without waiting for a tick.
        uitest::Click(main, {(dot.left + dot.right) / 2, (dot.top + dot.bottom) / 2});
        EXPECT_EQ(main.carouselIndex, 1);
        EXPECT_EQ(FilledDot(main), 1);
        std::vector<int> skips;
        EXPECT_EQ(NextPage(main, &skips), 2);
        EXPECT_EQ(skips, (std::vector<int>{3, 2, 1, 0, -1}));
        // The page index changes before the scroll animation ends, so the position is read only
        // after it settles: page 2 is 980.
        uitest::SpinUntil([&] { return !main.scrollPages->IsScrollAnimating(); });
        EXPECT_EQ(main.scrollPages->ScrollPos(), 2 * 490);
        uitest::SaveScreenshot(uitest::Grab(main), "main_carousel_page2");

        // A press on the picture opens its link.
        const kit::Rect& picture = main.scrollPages->GetRect();
        // The visible page is now the third one, whose link key is FAQ.
        uitest::Click(main, {(picture.left + picture.right) / 2, (picture.top + picture.bottom) / 2});
        EXPECT_TRUE(opened.WaitFor(LauncherData::Instance().links.at("FAQ") + "\n")) << opened.Opened();
    });
}

// With one page, both scroll buttons show but are disabled. With three pages, a scroll button that
// points past either end is disabled, and a click on it neither moves the page nor restarts the
// rest set by a pick.
TEST(MainContent, CarouselScrollButtonsAtTheEndsAndWithOnePage) {
    uitest::LauncherUi launcher;
    WriteContentSkin(launcher);
    launcher.Run([&](MainForm& main) {
        // A single page leaves nowhere to scroll, so both buttons show but are disabled.
        ShowContent({kThreePages.front()}, {});
        EXPECT_TRUE(main.scrollLeft->IsVisible());
        EXPECT_TRUE(main.scrollRight->IsVisible());
        EXPECT_FALSE(main.scrollLeft->IsEnabled());
        EXPECT_FALSE(main.scrollRight->IsEnabled());
        uitest::SaveScreenshot(uitest::Grab(main), "main_carousel_one_page");

        ShowContent(kThreePages, {});
        // On the first page, after a pick has started the rest: left does nothing.
        const kit::Rect& first = main.dotList->ItemAt(0)->GetRect();
        uitest::Click(main, {(first.left + first.right) / 2, (first.top + first.bottom) / 2});
        // Waits until the rest has counted down at least once; the later at-most check then proves
        // the dead click did not reset the countdown to 3.
        uitest::SpinUntil([&] { return main.carouselTicker->Skip() < 3; });
        int before = main.carouselTicker->Skip();
        EXPECT_FALSE(main.scrollLeft->IsEnabled());
        uitest::ClickControl(main, "btn_scroll_left");
        EXPECT_EQ(main.carouselIndex, 0);
        EXPECT_LE(main.carouselTicker->Skip(), before);

        // Right moves page by page to the last, where it does nothing.
        uitest::ClickControl(main, "btn_scroll_right");
        uitest::ClickControl(main, "btn_scroll_right");
        // Two clicks from page 0 reach the last of the three pages.
        EXPECT_EQ(main.carouselIndex, 2);
        EXPECT_FALSE(main.scrollRight->IsEnabled());
        EXPECT_TRUE(main.scrollLeft->IsEnabled());
        uitest::SpinUntil([&] { return main.carouselTicker->Skip() < 3; });
        before = main.carouselTicker->Skip();
        uitest::ClickControl(main, "btn_scroll_right");
        EXPECT_EQ(main.carouselIndex, 2);
        EXPECT_LE(main.carouselTicker->Skip(), before);
    });
}

// A news tab keeps only its last four lines. The selected tab's header is disabled and underlined.
// Only a line's text opens its link, and a key missing from the links opens nothing.
TEST(MainContent, NewsTabsKeepTheLastFourLinesAndOnlyTheTextOpensItsLink) {
    uitest::LauncherUi launcher;
    WriteContentSkin(launcher);
    settingstest::UrlRecorder opened(launcher);
    launcher.Run([&](MainForm& main) {
        ASSERT_NE(main.tabLabels, nullptr);
        ASSERT_NE(main.tabPages, nullptr);
        NewsTab news{"News", {}};
        // Six lines dated 12/01 to 12/06; all but the sixth link to Privacy, so a wrong line
        // opening would show a different address.
        for (int i = 1; i <= 6; ++i) {
            news.entries.push_back({"Patch notes " + std::to_string(i), "12/0" + std::to_string(i), "tip",
                                    i == 6 ? "Service" : "Privacy"});
        }
        // The second event's key is not among the configured links.
        NewsTab events{"Events", {{"Ember festival", "12/20", "", "FAQ"}, {"Unknown link", "12/21", "", "Nowhere"}}};
        ShowContent({}, {news, events});
        ASSERT_EQ(main.tabPages->Count(), 2u);
        auto* list = static_cast<MainComponents::TabPage*>(main.tabPages->ItemAt(0));
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < list->Count(); ++i) {
            lines.push_back(static_cast<MainComponents::TabPage::NewsItem*>(list->ItemAt(i))->newsContent->GetText());
        }
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"Patch notes 3", "Patch notes 4", "Patch notes 5", "Patch notes 6"}));
        auto* header0 = static_cast<MainComponents::TabLabel*>(main.tabLabels->ItemAt(0));
        auto* header1 = static_cast<MainComponents::TabLabel*>(main.tabLabels->ItemAt(1));
        // The selected header's name is disabled, so clicking it again does nothing, and only the
        // selected header's underline is shown.
        EXPECT_TRUE(header0->IsSelected());
        EXPECT_FALSE(header0->tabName->IsEnabled());
        EXPECT_TRUE(header0->tabLine->IsVisible());
        EXPECT_FALSE(header1->tabLine->IsVisible());
        uitest::SaveScreenshot(uitest::Grab(main), "main_news_tab0");

        // The date does nothing; the text opens the line's link.
        auto* last = static_cast<MainComponents::TabPage::NewsItem*>(list->ItemAt(3));
        const kit::Rect& date = last->newsDate->GetRect();
        uitest::Click(main, {(date.left + date.right) / 2, (date.top + date.bottom) / 2});
        const kit::Rect& text = last->newsContent->GetRect();
        uitest::Click(main, {(text.left + text.right) / 2, (text.top + text.bottom) / 2});
        EXPECT_TRUE(opened.WaitFor(LauncherData::Instance().links.at("Service") + "\n")) << opened.Opened();

        const kit::Rect& tab = header1->GetRect();
        uitest::Click(main, {(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
        // Clicking the second header selects the second page and swaps the enabled state and
        // underline between the headers.
        EXPECT_EQ(main.tabPages->CurSel(), 1);
        EXPECT_TRUE(header1->IsSelected());
        EXPECT_FALSE(header0->IsSelected());
        EXPECT_TRUE(header0->tabName->IsEnabled());
        EXPECT_TRUE(header1->tabLine->IsVisible());
        uitest::SaveScreenshot(uitest::Grab(main), "main_news_tab1");
        // A line whose key has no link opens nothing; the festival opens the FAQ.
        auto* eventsList = static_cast<MainComponents::TabPage*>(main.tabPages->ItemAt(1));
        // The unlinked line is clicked first, so the expected record, with nothing between Service
        // and FAQ, shows that it added no address.
        for (std::size_t i : {1u, 0u}) {
            const kit::Rect& r =
                static_cast<MainComponents::TabPage::NewsItem*>(eventsList->ItemAt(i))->newsContent->GetRect();
            uitest::Click(main, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        }
        EXPECT_TRUE(opened.WaitFor(LauncherData::Instance().links.at("Service") + "\n" +
                                   LauncherData::Instance().links.at("FAQ") + "\n"))
            << opened.Opened();
    });
}

// A hover hint holds its control in the hot state at full alpha while the mouse is inside its
// area. Leaving the area drops the hint. A popup-done message ends it only when the id matches.
TEST(MainContent, HoverHintKeepsItsControlHotUntilTheMouseLeavesOrItsPopupIsDone) {
    uitest::LauncherUi launcher;
    launcher.Run([&](MainForm& main) {
        kit::Control* settings = main.FindControl("btn_settings");
        const kit::Rect area = settings->GetRect();
        // Replaces any current hint with a new one over the settings button, watching a single
        // area equal to the button's rect.
        auto hint = [&](int id) {
            main.hoverHint = std::make_unique<MainComponents::HoverHint>(id, settings, std::vector<kit::Rect>{area});
        };
        hint(7);
        // A point 2 pixels inside the button's corner, well within the hint's area.
        uitest::MoveMouse(main, {area.left + 2, area.top + 2});
        ASSERT_NE(main.hoverHint, nullptr);
        EXPECT_EQ(settings->State(), kit::ControlState::Hot);
        EXPECT_EQ(settings->HotAlpha(), 255);
        // Consumed: the kit did no hot tracking, so the control under the mouse is not the kit's hot one.
        EXPECT_NE(main.Window()->Hot(), settings);

        // A point 200 pixels left of and below the area, outside it, so the hint is dropped and
        // the button returns to normal.
        uitest::MoveMouse(main, {area.left - 200, area.bottom + 200});
        EXPECT_EQ(main.hoverHint, nullptr);
        EXPECT_EQ(settings->State(), kit::ControlState::Normal);

        hint(7);
        // Id 8 does not match the hint's 7, so the hint stays; the matching id below drops it and
        // clears its hot alpha.
        LauncherData::Instance().SendToMainWindow(MSG_POPUP_DONE, 8, 0);
        uitest::DrainUi();
        EXPECT_NE(main.hoverHint, nullptr);
        LauncherData::Instance().SendToMainWindow(MSG_POPUP_DONE, 7, 0);
        uitest::DrainUi();
        EXPECT_EQ(main.hoverHint, nullptr);
        EXPECT_EQ(settings->HotAlpha(), 0);
    });
}

// The English language entry inside the archive, edited by both tests below.
const std::string kEnglishFile = "resources/lang/en.ini";

// A language file and a common configuration past their bounds in the archive beside the launcher: the
// built-in table and configuration serve, so the window keeps its title, its texts and its community buttons.
TEST(MainContent, ALanguageFileAndConfigurationPastTheirBoundsGiveWayToTheBuiltInOnes) {
    uitest::LauncherUi launcher;
    // The appended line starts with ';' and is kMaxLanguageFileBytes long, so the file exceeds the
    // bound whatever its original size. The configuration's added spaces keep its JSON valid, so
    // only the size can reject either file.
    WriteSkinWith(launcher, {{kEnglishFile,
                              [](std::string& text) { text += "\n;" + std::string(kit::kMaxLanguageFileBytes, 'x'); }},
                             {"resources/themes/default/common_config.json",
                              [](std::string& text) { text += std::string(kit::kMaxCommonConfigBytes, ' '); }}});
    launcher.Run([&](MainForm& main) {
        EXPECT_EQ(kit::WidgetOf(main)->windowTitle().toStdString(), "Varneth");
        ASSERT_NE(main.gameButton, nullptr);
        EXPECT_FALSE(main.gameButton->GetText().empty());
        // The button shows what the current table gives for its text id, so the check holds for
        // whichever table is in use.
        EXPECT_EQ(main.gameButton->GetText(), kit::LanguageTable::Current().GetText(main.gameButton->TextId()));
        LauncherData& data = LauncherData::Instance();
        ASSERT_NE(main.titleMain, nullptr);
        // operator[] would insert an empty title if none were present, which this check would then
        // catch.
        EXPECT_FALSE(data.titles["title_main"].empty());
        EXPECT_EQ(main.titleMain->GetText(), data.titles.at("title_main"));
        ASSERT_NE(main.jumpLinks, nullptr);
        const std::vector<std::string> keys = ButtonKeys(main);
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.front(), "Forum_discord");
        EXPECT_EQ(keys.back(), "FAQ");
        uitest::SaveScreenshot(uitest::Grab(main), "main_built_in_texts_beside_an_unusable_skin");
    });
}

// A title that would read reordered, and fonts of any size, from the archive beside the launcher: the title
// shows its text without the controls, and every font stays within the bound.
TEST(MainContent, TheTitleLosesItsReorderingControlsAndHugeFontsAreClamped) {
    uitest::LauncherUi launcher;
    WriteSkinWith(launcher, {{kEnglishFile,
                              [](std::string& text) {
                                  // Replaces the title line up to its newline. The new value holds
                                  // a right-to-left override (U+202E), an isolate (U+2067), a
                                  // right-to-left mark (U+200F) and a pop-isolate (U+2069) around
                                  // plain text. The window title expects only the plain characters
                                  // to remain.
                                  const std::size_t id = text.find("STRING_GAME_TITLE");
                                  const std::size_t end = text.find('\n', id);
                                  text.replace(id, end - id, "STRING_GAME_TITLE = \u202Etxt.exe\u2067 \u200F1 2\u2069");
                              }},
                             {"resources/themes/default/global.xml", [](std::string& xml) {
                                  // Captures everything in a Font element up to size= and swaps
                                  // its digits for 2147483647, the largest 32-bit int, in every
                                  // font of the global skin.
                                  static const std::regex fontSize("(<Font [^>]*size=)\"[0-9]+\"");
                                  xml = std::regex_replace(xml, fontSize, "$1\"2147483647\"");
                              }}});
    launcher.Run([&](MainForm& main) {
        EXPECT_EQ(kit::WidgetOf(main)->windowTitle().toStdString(), "txt.exe 1 2");
        ASSERT_NE(main.titleMain, nullptr);
        // Looks up the title's font by id in the global skin; it must come back clamped to the
        // bound rather than at the written size.
        const kit::FontInfo* font = kit::GlobalSkin().Globals().Font(main.titleMain->FontId());
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->size, kit::kMaxSkinFontPixels);
        uitest::SaveScreenshot(uitest::Grab(main), "main_fonts_at_their_bound");
    });
}

}  // namespace

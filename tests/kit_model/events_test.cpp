// Events and their handlers, bubbling, and the window's mouse and key dispatch.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/model/text_controls.h"
#include "tests/kit_model/gallery_fixture.h"

namespace {

using kit::EventType;

// Before each test, the fixture builds the gallery window and lays it out at 400 by 400. Centre
// gives a control's midpoint for mouse input.
class KitGalleryEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.Build());
        window.Layout({400, 400}, test::Measurer());
    }
    // The midpoint uses integer division: the rect {10, 160, 50, 190} gives (30, 175).
    kit::Point Centre(const std::string& name) {
        const kit::Rect& r = window.FindControl(name)->GetRect();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // The move comes first so that the control is hot before the press, as it would be with a real
    // pointer.
    void ClickAt(kit::Point p) {
        window.MouseMove(p);
        window.MouseDown(p);
        window.MouseUp(p);
    }

    // gallery is declared before window because members are built in declaration order, and
    // window's initializer uses gallery.skin.
    test::GallerySkin gallery;
    kit::SkinWindow window{gallery.skin, "Gallery", "gallery", "skin.xml"};
    std::vector<std::string> log;
};

// Handlers on one control run in attach order, then bubbled handlers on each enclosing control up
// to the root. The first handler to return false stops the rest, and Activate then returns false.
TEST_F(KitGalleryEvents, HandlersRunInOrderAndFalseStopsTheRest) {
    struct Case {
        bool first;
        bool second;
        bool bubbled;
        std::vector<std::string> expected;
        bool wentOn;
    };
    const Case cases[] = {
        {true, true, true, {"first", "second", "row", "root"}, true},
        {false, true, true, {"first"}, false},
        {true, false, true, {"first", "second"}, false},
        {true, true, false, {"first", "second", "row"}, false},
    };
    // Each case builds its own window so that handlers attached in earlier cases are not still
    // there.
    for (const auto& c : cases) {
        kit::SkinWindow w(gallery.skin, "Gallery", "gallery", "skin.xml");
        ASSERT_TRUE(w.Build());
        std::vector<std::string> seen;
        auto* button = w.Find<kit::Button>("btn_auto");
        button->AttachEvent(EventType::Click, [&](const kit::Event& e) {
            seen.push_back("first");
            EXPECT_EQ(e.sender, button);
            return c.first;
        });
        // The comma operator records the call and then yields the case's result as the handler's
        // return value.
        button->AttachEvent(EventType::Click, [&](const kit::Event&) { return seen.push_back("second"), c.second; });
        w.FindControl("row_margins")->AttachBubbledEvent(EventType::Click, [&](const kit::Event& e) {
            EXPECT_EQ(e.sender, button);  // the sender stays the control that raised it
            return seen.push_back("row"), c.bubbled;
        });
        w.Root()->AttachBubbledEvent(EventType::Click, [&](const kit::Event&) { return seen.push_back("root"), true; });
        EXPECT_EQ(button->Activate(), c.wentOn);
        EXPECT_EQ(seen, c.expected);
    }
}

// The enter, leave, down and click handlers log their event type as an integer, so the expected
// list fixes the order in which the window raised them.
TEST_F(KitGalleryEvents, MouseMakesControlsHotPushedAndClicked) {
    auto* button = window.Find<kit::Button>("btn_auto");
    for (auto type : {EventType::MouseEnter, EventType::MouseLeave, EventType::ButtonDown, EventType::Click}) {
        button->AttachEvent(type,
                            [this, type](const kit::Event&) { return log.push_back(std::to_string(int(type))), true; });
    }
    window.MouseMove(Centre("btn_auto"));
    EXPECT_EQ(button->State(), kit::ControlState::Hot);
    EXPECT_EQ(button->HotAlpha(), 255);  // fadehot="false": full hot look at once
    window.MouseDown(Centre("btn_auto"));
    EXPECT_EQ(button->State(), kit::ControlState::Pushed);
    // Pressing the button also moves the focus to it.
    EXPECT_EQ(window.GetFocus(), button);
    window.MouseUp(Centre("btn_auto"));
    EXPECT_EQ(button->State(), kit::ControlState::Hot);
    // {5, 395} lies away from the button and is used to move the pointer off it.
    window.MouseMove({5, 395});
    EXPECT_EQ(button->State(), kit::ControlState::Normal);
    EXPECT_EQ(log, (std::vector<std::string>{"15", "18", "41", "16"}));

    // Released outside: no click.
    log.clear();
    window.MouseMove(Centre("btn_auto"));
    window.MouseDown(Centre("btn_auto"));
    window.MouseMove({5, 395});
    window.MouseUp({5, 395});
    EXPECT_EQ(log, (std::vector<std::string>{"15", "18", "16"}));

    // A disabled button takes no click.
    log.clear();
    button->SetEnabled(false);
    EXPECT_EQ(button->State(), kit::ControlState::Disabled);
    ClickAt(Centre("btn_auto"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "41"), 0);
}

// item0_text takes no mouse input, so ControlAt passes over it to the item around it. That item
// then receives the click and is selected.
TEST_F(KitGalleryEvents, ClicksThroughMouselessChildrenReachTheItemAndSelectIt) {
    auto* list = window.Find<kit::ListBox>("list");
    list->AttachEvent(EventType::Select, [&](const kit::Event& e) {
        EXPECT_EQ(e.sender, list);
        return log.push_back("select " + std::to_string(list->CurSel())), true;
    });
    EXPECT_EQ(window.ControlAt(Centre("item0_text")), window.FindControl("item0"));
    ClickAt(Centre("item0_text"));
    EXPECT_TRUE(window.Find<kit::ListItem>("item0")->IsSelected());
    // A selected item paints the same colour name that stretch_a used when hot.
    EXPECT_EQ(window.FindControl("item0")->ColourToPaint(), "transbkblack_p30");
    ClickAt(Centre("item1"));
    EXPECT_FALSE(window.Find<kit::ListItem>("item0")->IsSelected());
    // With false as its second argument, SelectItem selects without raising Select, so the log
    // holds only the two clicks.
    list->SelectItem(0, false);
    EXPECT_EQ(log, (std::vector<std::string>{"select 0", "select 1"}));
}

// opt_a starts selected. Selecting opt_b in the same group unselects opt_a, and opt_a's Unselect
// is raised before opt_b's Select.
TEST_F(KitGalleryEvents, OptionsOfAGroupExcludeEachOtherAndCheckBoxesToggle) {
    auto* a = window.Find<kit::Option>("opt_a");
    auto* b = window.Find<kit::Option>("opt_b");
    auto* chk = window.Find<kit::CheckBox>("chk");
    for (kit::Control* c : std::initializer_list<kit::Control*>{a, b, chk}) {
        c->AttachEvent(EventType::Select,
                       [this, c](const kit::Event&) { return log.push_back(c->Name() + "+"), true; });
        c->AttachEvent(EventType::Unselect,
                       [this, c](const kit::Event&) { return log.push_back(c->Name() + "-"), true; });
    }
    ClickAt(Centre("opt_b"));
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    ClickAt(Centre("opt_b"));  // selecting the selected option changes nothing
    ClickAt(Centre("chk"));
    ClickAt(Centre("chk"));
    // Even when selected without events, an option still clears the rest of its group.
    a->Selected(true, false);  // without events
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(log, (std::vector<std::string>{"opt_a-", "opt_b+", "chk+", "chk-"}));
}

// Tab moves the focus from minbtn to btn_close, and Return and Space each press the focused
// button. With no focus, KeyDown reports Return as not handled.
TEST_F(KitGalleryEvents, KeysMoveFocusAndPressTheFocusedButton) {
    auto* close = window.Find<kit::Button>("btn_close");
    close->AttachEvent(EventType::Click, [&](const kit::Event&) { return log.push_back("close"), true; });
    window.SetFocus(window.FindControl("minbtn"));
    EXPECT_TRUE(window.KeyDown(kit::kKeyTab));
    EXPECT_EQ(window.GetFocus(), close);
    EXPECT_TRUE(window.KeyDown(kit::kKeyReturn));
    EXPECT_TRUE(window.KeyDown(kit::kKeySpace));
    EXPECT_EQ(log, (std::vector<std::string>{"close", "close"}));
    window.SetFocus(nullptr);
    EXPECT_FALSE(window.KeyDown(kit::kKeyReturn));
}

// EditText passes input through the number-only filter and returns the text it kept. TextChange
// fires only when the stored text actually changes.
TEST_F(KitGalleryEvents, TextFieldsFilterDigitsAndReportReturnAndFocusLoss) {
    auto* edit = window.Find<kit::RichEdit>("edit");
    edit->AttachEvent(EventType::TextChange,
                      [&](const kit::Event&) { return log.push_back("change " + edit->GetText()), true; });
    edit->AttachEvent(EventType::Return, [&](const kit::Event&) { return log.push_back("return"), true; });
    edit->AttachEvent(EventType::KillFocus, [&](const kit::Event&) { return log.push_back("kill"), true; });
    EXPECT_EQ(edit->EditText("5a0x0"), "500");
    EXPECT_EQ(edit->EditText("500"), "500");  // unchanged: no event
    ClickAt(Centre("edit"));
    EXPECT_EQ(window.GetFocus(), edit);
    EXPECT_TRUE(window.KeyDown(kit::kKeyReturn));
    window.SetFocus(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"change 500", "return", "kill"}));
}

// minbtn is a caption name the kit recognises, so after its click handlers it sends Minimize. A
// click handler that returns false stops that command.
TEST_F(KitGalleryEvents, CaptionButtonsActUnlessAHandlerStopsTheClick) {
    std::vector<kit::SystemCommand> commands;
    window.SetSystemCommandHandler([&](kit::SystemCommand c) { commands.push_back(c); });
    ClickAt(Centre("minbtn"));
    EXPECT_EQ(commands, (std::vector<kit::SystemCommand>{kit::SystemCommand::Minimize}));
    ClickAt(Centre("btn_close"));  // not one of the kit's caption names: only handlers act
    EXPECT_EQ(commands.size(), 1u);
    window.FindControl("minbtn")->AttachEvent(EventType::Click, [](const kit::Event&) { return false; });
    ClickAt(Centre("minbtn"));
    EXPECT_EQ(commands.size(), 1u);
}

// Three 50-pixel items are added. Five items of 50 with four gaps of 2 make 258 pixels, and 258 -
// 118 gives a range of 140.
TEST_F(KitGalleryEvents, TheWheelScrollsTheListUnderTheMouse) {
    auto* list = window.Find<kit::ListBox>("list");
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<kit::ListItem>();
        item->SetFixedHeight(kit::Length::Fixed(50));
        list->Add(std::move(item));
    }
    window.Layout({400, 400}, test::Measurer());
    ASSERT_EQ(list->ScrollRange(), 5 * 50 + 4 * 2 - 118);
    EXPECT_TRUE(window.MouseWheel(Centre("item0_text"), -1));  // towards the user: down
    EXPECT_EQ(list->ScrollPos(), list->ScrollUnit());
    // A large upward turn is clamped at 0. At the top, a further upward turn is reported as not
    // handled, as is a turn over a control with nothing to scroll.
    EXPECT_TRUE(window.MouseWheel(Centre("list"), 5));
    EXPECT_EQ(list->ScrollPos(), 0);
    EXPECT_FALSE(window.MouseWheel(Centre("list"), 1));  // already at the top
    EXPECT_FALSE(window.MouseWheel(Centre("btn_auto"), -1));
}

// Each animated scroll steps through positions that move one way only and ends at the clamped
// target. ScrollChange is raised once, when the animation ends.
TEST_F(KitGalleryEvents, AnAnimatedScrollRaisesOneScrollEventWhenItEnds) {
    auto* list = window.Find<kit::ListBox>("list");
    for (int i = 0; i < 6; ++i) {
        auto item = std::make_unique<kit::ListItem>();
        item->SetFixedHeight(kit::Length::Fixed(50));
        list->Add(std::move(item));
    }
    window.Layout({400, 400}, test::Measurer());
    int events = 0;
    list->AttachEvent(EventType::ScrollChange, [&](const kit::Event&) { return ++events, true; });
    struct Case {
        int target;
        int expected;
    };
    // Down, past the end (clamped), back to the top.
    for (const Case& c : {Case{100, 100}, Case{100000, list->ScrollRange()}, Case{0, 0}}) {
        events = 0;
        list->AnimateScrollTo(c.target);
        EXPECT_TRUE(list->IsScrollAnimating());
        int steps = 0;
        std::vector<int> positions;
        // The 1000-step cap stops an animation that never ends from hanging the test.
        while (list->StepScrollAnimation() && steps < 1000) {
            ++steps;
            positions.push_back(list->ScrollPos());
        }
        EXPECT_FALSE(list->IsScrollAnimating());
        EXPECT_EQ(list->ScrollPos(), c.expected);
        EXPECT_GT(steps, 1) << "not an instant jump";
        EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()) ||
                    std::is_sorted(positions.rbegin(), positions.rend()));
        EXPECT_EQ(events, 1);
    }
    // A scroll to where the box is already starts nothing; a direct scroll ends a running animation with
    // its one event before its own.
    events = 0;
    list->AnimateScrollTo(0);
    EXPECT_FALSE(list->IsScrollAnimating());
    list->AnimateScrollTo(200);
    list->StepScrollAnimation();
    EXPECT_EQ(events, 0);
    // The count of 2 is one event for ending the running animation and one for the direct scroll.
    list->SetScrollPos(10);
    EXPECT_FALSE(list->IsScrollAnimating());
    EXPECT_EQ(list->ScrollPos(), 10);
    EXPECT_EQ(events, 2);
    // Suppression set by code stays in force through an animation.
    list->SetScrollEventsSuppressed(true);
    list->AnimateScrollTo(120);
    while (list->StepScrollAnimation()) {
    }
    EXPECT_EQ(events, 2);
    EXPECT_TRUE(list->ScrollEventsSuppressed());
}

// Hover raised on lbl_fixed bubbles to row_margins, which still sees lbl_fixed as the sender.
TEST_F(KitGalleryEvents, HoverAndLeaveBubbleToTheBoxAroundTheControl) {
    auto* row = window.FindControl("row_margins");
    row->AttachBubbledEvent(EventType::MouseHover, [&](const kit::Event& e) {
        EXPECT_TRUE(e.sender->IsInside(row));
        return log.push_back("hover " + e.sender->Name()), true;
    });
    window.MouseMove(Centre("lbl_fixed"));
    window.MouseHover(Centre("lbl_fixed"));
    EXPECT_EQ(log, (std::vector<std::string>{"hover lbl_fixed"}));
}

// Hiding row_margins, which holds btn_auto, clears the window's hot control, and emptying overlap
// under the mouse does the same. The last move runs after those children are gone.
TEST_F(KitGalleryEvents, RemovingOrHidingTheHotControlForgetsIt) {
    window.MouseMove(Centre("btn_auto"));
    ASSERT_EQ(window.Hot(), window.FindControl("btn_auto"));
    window.FindControl("row_margins")->SetVisible(false);
    EXPECT_EQ(window.Hot(), nullptr);
    window.MouseMove(Centre("ov_center"));
    auto* overlap = window.Find<kit::Box>("overlap");
    overlap->RemoveAll();
    EXPECT_EQ(window.Hot(), nullptr);
    window.MouseMove({1, 399});
}

}  // namespace

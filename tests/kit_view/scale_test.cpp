// The display scale as Qt's device pixels give it: this program runs with QT_SCALE_FACTOR=1.5 (set by the
// build's test entry), and the kit reports the scale without scaling anything a second time.

#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/model/geometry.h"
#include "kit/view/qt_access.h"
#include "tests/kit_view/view_fixture.h"

namespace {

TEST(KitViewScale, TheFormsScreenReportsItsScaleAndSkinSizesStayInLogicalPixels) {
    ASSERT_STREQ(std::getenv("QT_SCALE_FACTOR"), "1.5");
    test::RunOnUiThread([] {
        test::ViewSkin skin;
        auto* form = new test::GalleryForm("Scaled", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        EXPECT_EQ(form->DisplayScalePercent(), 150);
        // The hover panel's margin of 5, in scaled pixels.
        EXPECT_EQ(kit::ScaleByPercent(5, form->DisplayScalePercent()), 8);
        // The panel keeps the skin's size in logical pixels; its picture has 1.5 device pixels per pixel.
        kit::Rect panel = form->WindowRect();
        EXPECT_EQ(panel.Width(), form->Window()->Attributes().size.width);
        EXPECT_DOUBLE_EQ(kit::WidgetOf(*form)->devicePixelRatioF(), 1.5);
        delete form;
    });
}

TEST(KitViewScale, ScaledLengthsRoundToTheNearestWholePixel) {
    struct Case {
        int value, percent, expected;
    };
    for (const Case& c : {Case{5, 100, 5}, Case{5, 150, 8}, Case{5, 125, 6}, Case{3, 150, 5}, Case{5, 175, 9},
                          Case{10, 200, 20}, Case{-5, 150, -8}, Case{0, 150, 0}}) {
        EXPECT_EQ(kit::ScaleByPercent(c.value, c.percent), c.expected) << c.value << " at " << c.percent;
    }
}

}  // namespace

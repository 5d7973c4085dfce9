// The gallery skin painted offscreen: control rectangles by the layout rules, pixels where an image or a
// colour must be, the shadow, and texts in English, Thai and Arabic (right to left) with every glyph found.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetrics>
#include <QTextLayout>

#include "kit/model/language_table.h"
#include "kit/model/resource_archive.h"
#include "kit/model/text_controls.h"
#include "kit/model/text_utils.h"
#include "kit/view/control_painter.h"
#include "kit/view/font_catalog.h"
#include "kit/view/image_cache.h"
#include "kit/view/qt_access.h"
#include "kit/view/qt_text_measurer.h"
#include "kit/view/ui_application.h"
#include "tests/kit_view/view_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using test::GalleryForm;

// Image coordinates of a point of the panel (the shadow lies around it).
QPoint InImage(const kit::Form& form, int x, int y) {
    QPoint offset = kit::WidgetOf(form)->PanelOffset();
    return {x + offset.x(), y + offset.y()};
}

QColor PixelAt(const QImage& image, const kit::Form& form, int x, int y) {
    return image.pixelColor(InImage(form, x, y));
}

void ExpectColour(const QColor& actual, int r, int g, int b, int tolerance = 2) {
    EXPECT_NEAR(actual.red(), r, tolerance);
    EXPECT_NEAR(actual.green(), g, tolerance);
    EXPECT_NEAR(actual.blue(), b, tolerance);
}

kit::Rect RectOf(const kit::Form& form, const char* name) {
    kit::Control* control = form.FindControl(name);
    return control != nullptr ? control->GetRect() : kit::Rect{};
}

// Pixels inside a rectangle of the panel that differ clearly from the background colour.
struct Ink {
    int count = 0;
    int left = 1 << 20;
    int right = -1;
};
Ink InkIn(const QImage& image, const kit::Form& form, const kit::Rect& r, QColor background) {
    Ink ink;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            QColor c = PixelAt(image, form, x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                120) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
        }
    }
    return ink;
}

// Every glyph of the text found in the font or in a fallback (glyph 0 is the missing-glyph box).
bool AllGlyphsFound(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool any = false;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0) return false;
            any = true;
        }
    }
    return any;
}

TEST(KitViewGallery, PaintsImagesColoursStatesAndShadow) {
    test::RunOnUiThread([] {
        test::ViewSkin skin("en");
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        QImage image = kit::RenderForm(*form);
        test::SavePng(image, "gallery_states.png");

        // The panel is the skin's size; the default shadow (corner 30) lies around it.
        EXPECT_EQ(image.size(), QSize(480 + 60, 400 + 60));
        EXPECT_EQ(PixelAt(image, *form, 0, 0).alpha(), 255);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        int shadowAlpha = image.pixelColor(image.width() / 2, 20).alpha();
        EXPECT_GT(shadowAlpha, 0);
        EXPECT_LT(shadowAlpha, 255);

        // Layout: the caption strip, the body's padding, the image row's child margin.
        EXPECT_EQ(RectOf(*form, "caption_row"), (kit::Rect{0, 0, 480, 30}));
        EXPECT_EQ(RectOf(*form, "ninegrid"), (kit::Rect{10, 38, 130, 78}));
        EXPECT_EQ(RectOf(*form, "dest_img"), (kit::Rect{140, 38, 180, 78}));
        EXPECT_EQ(RectOf(*form, "btn_hot"), (kit::Rect{240, 43, 320, 73}));
        ExpectColour(PixelAt(image, *form, 200, 15), 0x20, 0x30, 0x40);

        // Nine-grid: the 8-pixel red border stays 8 pixels wide, the green centre stretches.
        ExpectColour(PixelAt(image, *form, 10 + 7, 58), 255, 0, 0);
        ExpectColour(PixelAt(image, *form, 10 + 8, 58), 0, 255, 0);
        ExpectColour(PixelAt(image, *form, 130 - 8, 58), 255, 0, 0);
        ExpectColour(PixelAt(image, *form, 130 - 9, 58), 0, 255, 0);
        ExpectColour(PixelAt(image, *form, 70, 38 + 7), 255, 0, 0);
        ExpectColour(PixelAt(image, *form, 70, 38 + 8), 0, 255, 0);

        // "dest": the blue image only inside its rectangle, the background colour around it.
        ExpectColour(PixelAt(image, *form, 140 + 10, 38 + 10), 0, 0, 255);
        ExpectColour(PixelAt(image, *form, 140 + 29, 38 + 29), 0, 0, 255);
        ExpectColour(PixelAt(image, *form, 140 + 5, 38 + 5), 0x8e, 0x99, 0xa6);
        ExpectColour(PixelAt(image, *form, 140 + 31, 38 + 31), 0x8e, 0x99, 0xa6);

        // "fade" 128: black at half opacity over white.
        ExpectColour(PixelAt(image, *form, 210, 58), 127, 127, 127, 3);

        // State images: normal, then hot at once without fadehot, pushed while pressed.
        ExpectColour(PixelAt(image, *form, 245, 46), 64, 64, 64);
        kit::Rect minRect = RectOf(*form, "minbtn");
        ExpectColour(PixelAt(image, *form, minRect.left + 2, minRect.top + 2), 128, 128, 128);
        form->Window()->MouseMove({minRect.left + 5, minRect.top + 5});
        image = kit::RenderForm(*form);
        ExpectColour(PixelAt(image, *form, minRect.left + 2, minRect.top + 2), 160, 160, 160);
        kit::Rect hot = RectOf(*form, "btn_hot");
        form->Window()->MouseMove({hot.left + 5, hot.top + 5});
        form->Window()->MouseDown({hot.left + 5, hot.top + 5});
        image = kit::RenderForm(*form);
        ExpectColour(PixelAt(image, *form, hot.left + 2, hot.top + 2), 16, 32, 64);

        // Progress 60 of 100: the bar colour on the left part, the background on the rest.
        kit::Rect bar = RectOf(*form, "progress");
        int split = bar.left + bar.Width() * 60 / 100;
        ExpectColour(PixelAt(image, *form, split - 3, (bar.top + bar.bottom) / 2), 255, 0xb9, 0);
        ExpectColour(PixelAt(image, *form, split + 3, (bar.top + bar.bottom) / 2), 0xb4, 0xb4, 0xb4, 4);

        // A skin reload drops the cached images and paints the same again.
        skin.skin.Reload();
        form->Window()->MouseUp({hot.left + 5, hot.top + 5});
        form->Window()->MouseLeave();
        image = kit::RenderForm(*form);
        ExpectColour(PixelAt(image, *form, 10 + 7, 58), 255, 0, 0);
        ExpectColour(PixelAt(image, *form, hot.left + 2, hot.top + 2), 64, 64, 64);
        delete form;
    });
}

TEST(KitViewGallery, HotImageFadesInUnlessFadehotIsOff) {
    test::RunOnUiThread([] {
        test::ViewSkin skin("en");
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        kit::Control* button = form->FindControl("btn_hot");
        kit::Rect r = button->GetRect();
        form->Window()->MouseMove({r.left + 5, r.top + 5});
        EXPECT_EQ(button->State(), kit::ControlState::Hot);
        EXPECT_LT(button->HotAlpha(), 255);
        // Half-way the hot blue mixes with the normal grey.
        ASSERT_TRUE(test::SpinUntil([&] { return button->HotAlpha() > 60 && button->HotAlpha() < 200; }));
        QColor mid = PixelAt(kit::RenderForm(*form), *form, r.left + 2, r.top + 2);
        EXPECT_GT(mid.blue(), 64);
        EXPECT_LT(mid.blue(), 255);
        ASSERT_TRUE(test::SpinUntil([&] { return button->HotAlpha() == 255; }));
        ExpectColour(PixelAt(kit::RenderForm(*form), *form, r.left + 2, r.top + 2), 32, 128, 255);
        form->Window()->MouseLeave();
        ASSERT_TRUE(test::SpinUntil([&] { return button->HotAlpha() == 0; }));
        ExpectColour(PixelAt(kit::RenderForm(*form), *form, r.left + 2, r.top + 2), 64, 64, 64);
        delete form;
    });
}

struct ScriptCase {
    const char* language;
    const char* title;
    const char* greeting;
    QColor logo;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.language; }

class KitViewGalleryScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(KitViewGalleryScripts, TextsShapeInEveryScriptAndArabicRunsRightToLeft) {
    const ScriptCase& c = GetParam();
    test::RunOnUiThread([&c] {
        test::ViewSkin skin(c.language);
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        form->Show();
        QImage image = kit::RenderForm(*form);
        test::SavePng(image, std::string("gallery_") + c.language + ".png");

        // Language texts come from the language's table.
        auto* title = form->Find<kit::Label>("title");
        auto* greeting = form->Find<kit::Label>("greeting");
        ASSERT_NE(title, nullptr);
        ASSERT_NE(greeting, nullptr);
        EXPECT_EQ(title->GetText(), c.title);
        EXPECT_EQ(greeting->GetText(), c.greeting);

        // The "system" face is the embedded file's real family; glyphs the face lacks come from a fallback.
        const kit::FontCatalog& fonts = kit::FontCatalog::Instance();
        EXPECT_EQ(fonts.ResolveFace("system", false, false), QString("Noto Sans CJK SC"));
        for (const char* name : {"title", "greeting", "text_en", "text_th", "text_ar", "text_wrap"}) {
            auto* label = form->Find<kit::Label>(name);
            ASSERT_NE(label, nullptr) << name;
            QFont font = fonts.FontFor(skin.skin.Globals().Font(label->FontId()));
            EXPECT_TRUE(AllGlyphsFound(QString::fromStdString(label->GetText()), font)) << name;
            kit::Rect r = label->GetRect();
            QColor background = std::string(name) == "title" ? QColor(0x20, 0x30, 0x40) : QColor(Qt::white);
            EXPECT_GT(InkIn(image, *form, r, background).count, 20) << name;
        }

        // Arabic runs right to left: its first letter lies right of its last, and the right-aligned label
        // ends at its right edge. The paragraph direction is the UI language's.
        QString arabic = QString::fromStdString(form->Find<kit::Label>("text_ar")->GetText());
        EXPECT_EQ(kit::ParagraphDirection(skin.skin),
                  std::string(c.language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        QTextLayout layout(arabic, fonts.FontFor(skin.skin.Globals().Font("system_14")));
        QTextOption option;
        option.setTextDirection(kit::ParagraphDirection(skin.skin));
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        EXPECT_GT(line.cursorToX(0), line.cursorToX(arabic.size() - 1));
        kit::Rect ar = RectOf(*form, "text_ar");
        Ink arInk = InkIn(image, *form, ar, Qt::white);
        EXPECT_GT(arInk.right, ar.right - 6);
        EXPECT_GT(arInk.left, ar.left + ar.Width() / 2);
        kit::Rect en = RectOf(*form, "text_en");
        EXPECT_LT(InkIn(image, *form, en, Qt::white).left, en.left + 6);

        // The wrapping label shows two lines.
        kit::Rect wrap = RectOf(*form, "text_wrap");
        int lineHeight = QFontMetrics(fonts.FontFor(skin.skin.Globals().Font("system_12"))).height();
        EXPECT_GT(InkIn(image, *form, {wrap.left, wrap.top + lineHeight, wrap.right, wrap.bottom}, Qt::white).count,
                  20);

        // The language variant of a background image, when the archive has one.
        kit::Rect logo = RectOf(*form, "logo");
        EXPECT_EQ(logo.Width(), 40);
        ExpectColour(PixelAt(image, *form, logo.left + 5, logo.top + 5), c.logo.red(), c.logo.green(), c.logo.blue());
        delete form;
    });
}

INSTANTIATE_TEST_SUITE_P(Languages, KitViewGalleryScripts,
                         ::testing::Values(ScriptCase{"en", "Gallery", "Welcome, player", QColor(0, 170, 0)},
                                           ScriptCase{"th", "แกลเลอรี", "ยินดีต้อนรับผู้เล่น", QColor(0, 170, 0)},
                                           ScriptCase{"ar", "معرض", "مرحبا أيها اللاعب", QColor(170, 0, 170)}),
                         [](const auto& info) { return std::string(info.param.language); });

// Of the inked pixels in the first `width` columns of two labels' pictures, the share the two have alike.
double SameStart(const QImage& image, const kit::Form& form, const kit::Rect& a, const kit::Rect& b, int width) {
    int same = 0;
    int total = 0;
    for (int y = 0; y < std::min(a.Height(), b.Height()); ++y) {
        for (int x = 0; x < width; ++x) {
            QColor p = PixelAt(image, form, a.left + x, a.top + y);
            QColor q = PixelAt(image, form, b.left + x, b.top + y);
            if (p.lightness() > 200 && q.lightness() > 200) continue;
            ++total;
            // Alike up to the anti-aliasing of a fractional start.
            if (std::abs(p.lightness() - q.lightness()) < 80) ++same;
        }
    }
    return total > 0 ? static_cast<double>(same) / total : 0.0;
}

struct RowCase {
    const char* language;
    bool valueAtLeft;  // the picture reads label at the right, value left of it
};

TEST(KitViewGallery, DownloadRowsOfTheShippedTablesReadLabelThenValueInTheLanguagesDirection) {
    for (const RowCase& c : {RowCase{"ar", true}, RowCase{"en", false}}) {
        test::RunOnUiThread([&c] {
            test::ViewSkin skin(c.language);
            kit::ResourceArchive shipped(LAUNCHER_SOURCE_DIR);
            kit::LanguageTable table;
            ASSERT_TRUE(kit::LoadLanguageFile(shipped, c.language, table));
            auto* form = new GalleryForm("Rows", "rows.xml");
            ASSERT_TRUE(form->Create());
            struct Row {
                const char* id;
                const char* label;
                const char* valueLabel;
                const char* value;
            };
            const Row rows[] = {{"STRING_DOWNLOAD_TIME", "text_download_time", "value_time", "99:59:59"},
                                {"STRING_DOWNLOAD_SPEED", "text_download_speed", "value_speed", "1.5 MB"}};
            for (const Row& row : rows) {
                std::string text = kit::FillPlaceholders(table.GetText(row.id), {row.value});
                form->Find<kit::Label>(row.label)->SetText(text);
                std::string shown = kit::ReplaceAll(table.GetText(row.id), "%ls", row.value);
                std::string valuePart = shown.substr(shown.find(row.value));
                form->Find<kit::Label>(row.valueLabel)->SetText(valuePart);
            }
            kit::WidgetOf(*form)->LayoutNow();
            QImage image = kit::RenderForm(*form);
            test::SavePng(image, std::string("download_rows_") + c.language + ".png");
            for (const Row& row : rows) {
                kit::Rect full = RectOf(*form, row.label);
                kit::Rect value = RectOf(*form, row.valueLabel);
                ASSERT_GT(full.Width(), value.Width() + 20) << row.id;
                // The value alone, drawn at the row's left, is what the full row shows at its left.
                double same = SameStart(image, *form, full, value, value.Width());
                if (c.valueAtLeft) EXPECT_GT(same, 0.9) << row.id;
                else EXPECT_LT(same, 0.5) << row.id;
                // And the label fills the rest up to the right edge.
                Ink ink = InkIn(image, *form, full, Qt::white);
                EXPECT_GT(ink.right, full.right - 4) << row.id;
            }
            delete form;
        });
    }
}

TEST(KitViewGallery, LeftToRightStretchesOfAnArabicRowAreIsolatedWithTheirBracketsAndLeadingSlash) {
    const QString lri(QChar(0x2066));
    const QString pdi(QChar(0x2069));
    struct Case {
        QString text;
        QString isolated;
    };
    const QString label = QString::fromUtf8("\xd8\xac\xd8\xa7\xd8\xb1: ");  // an Arabic label and ": "
    const Case cases[] = {
        {label + "1.5 MB/S", label + lri + "1.5 MB/S" + pdi},
        {label + "/tmp/Varneth Game", label + lri + "/tmp/Varneth Game" + pdi},
        {label + "50.00% ( 1.00M/ 2.00M)", label + lri + "50.00% ( 1.00M/ 2.00M)" + pdi},
        {label + "(1_4_2)", label + lri + "(1_4_2)" + pdi},
        {label + "x) " + label, label + lri + "x" + pdi + ") " + label},
        {label, label},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::IsolateLeftToRightRuns(c.text), c.isolated) << c.text.toStdString();
}

TEST(KitViewGallery, TextMeasurerSizesAutoLabelsInTheirFont) {
    test::RunOnUiThread([] {
        test::ViewSkin skin("en");
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        auto* title = form->Find<kit::Label>("title");
        QFontMetrics metrics(kit::FontCatalog::Instance().FontFor(skin.skin.Globals().Font("system_bold_16")));
        EXPECT_EQ(title->GetRect().Width(), static_cast<int>(std::ceil(metrics.horizontalAdvance("Gallery"))));
        const kit::FontInfo* font = skin.skin.Globals().Font("system_12");
        kit::Size one = kit::QtTextMeasurer::Instance().Measure("word word word word", font, -1, true);
        kit::Size wrapped = kit::QtTextMeasurer::Instance().Measure("word word word word", font, one.width / 2, false);
        EXPECT_GE(wrapped.height, 2 * one.height);
        EXPECT_LE(wrapped.width, one.width / 2);
        delete form;
    });
}

// Without anti-aliasing a text has only its own colour and the background; with it, edge shades between.
int ShadesBetween(const QImage& image, const kit::Form& form, const kit::Rect& r) {
    int shades = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            int grey = PixelAt(image, form, x, y).red();
            if (grey > 40 && grey < 215) ++shades;
        }
    }
    return shades;
}

TEST(KitViewGallery, AntiAliasingSwitchDecidesTheTextEdges) {
    test::RunOnUiThread([] {
        test::ViewSkin skin("en");
        auto* form = new GalleryForm("Gallery", "skin.xml");
        ASSERT_TRUE(form->Create());
        kit::Rect text = RectOf(*form, "text_en");
        EXPECT_GT(ShadesBetween(kit::RenderForm(*form), *form, text), 20);
        test::InstallTestFonts(false);
        QImage image = kit::RenderForm(*form);
        test::SavePng(image, "gallery_aliased.png");
        EXPECT_EQ(ShadesBetween(image, *form, text), 0);
        EXPECT_GT(InkIn(image, *form, text, Qt::white).count, 20);
        test::InstallTestFonts(true);
        // Faces that are neither embedded nor installed fall back to a face that exists here.
        kit::InstallUiFonts({{"Nowhere Sans", "", "", "", "", ""}, true}, {});
        EXPECT_EQ(kit::FontCatalog::Instance().ResolveFace("system", false, false),
                  kit::FontCatalog::Instance().FallbackFace());
        EXPECT_EQ(kit::FontCatalog::Instance().ResolveFace("Arial", false, false), QString("Arial"));
        test::InstallTestFonts(true);
        delete form;
    });
}

TEST(KitViewGallery, BrokenOrMissingSkinIsReportedAndBuildsNothing) {
    test::RunOnUiThread([] {
        test::ViewSkin skin("en");
        EXPECT_FALSE(kit::HasDisplay());
        auto* broken = new GalleryForm("Broken", "broken.xml");
        EXPECT_FALSE(broken->Create());
        auto* missing = new GalleryForm("Missing", "nowhere.xml");
        EXPECT_FALSE(missing->Create());
        ASSERT_EQ(skin.errors.size(), 2u);
        EXPECT_EQ(skin.errors[0], "Failed to load xml file gallery/broken.xml");
        EXPECT_EQ(skin.errors[1], "Failed to load xml file gallery/nowhere.xml");
        EXPECT_EQ(kit::Form::FindByClass("Broken"), nullptr);
        delete broken;
        delete missing;
    });
}

}  // namespace

namespace {

std::string EncodedImage(int side, const char* format) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// Decoded images are PNGs alone, kept together within kMaxDecodedImageBytes until the next reload: three of
// 2000 x 2000 (15.3 MiB each) fit, a fourth waits for the reload.
TEST(KitViewImageCache, KeepsDecodedPngsWithinTheirBoundUntilTheNextReload) {
    test::RunOnUiThread([] {
        test::TempDir root;
        const std::string big = EncodedImage(2000, "PNG");
        for (int i = 0; i < 4; ++i) root.Write("big" + std::to_string(i) + ".png", big);
        root.Write("small.jpg.png", EncodedImage(8, "JPG"));
        kit::ResourceArchive archive(root.Path());
        kit::LanguageTable language;
        kit::Skin skin(archive, language);
        kit::ImageCache& cache = kit::ImageCache::Instance();
        cache.Clear();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(cache.Get(skin, "big" + std::to_string(i) + ".png").width(), 2000) << i;
        EXPECT_TRUE(cache.Get(skin, "big3.png").isNull());
        EXPECT_TRUE(cache.Get(skin, "small.jpg.png").isNull());
        cache.Clear();
        EXPECT_EQ(cache.Get(skin, "big3.png").width(), 2000);
        cache.Clear();
    });
}

}  // namespace

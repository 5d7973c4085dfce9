// How a path is shown in a field too narrow for it: whole when it fits, else "..." and the longest end that
// fits, cut between whole letters only.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include "kit/view/path_elision.h"
#include "tests/kit_view/view_fixture.h"

namespace {

const QString kDots = QStringLiteral("...");

TEST(KitViewPathElision, KeepsTheLongestEndThatFitsBetweenWholeLetters) {
    test::RunOnUiThread([] {
        const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 12));
        // A letter of two code points (e and a combining acute) where a cut could fall.
        const QString cafe = QStringLiteral("/home/player/Games/Cafe\u0301 Varneth/Varneth Game");
        const QString longPath = QStringLiteral("/srv/") + QString(4000, QLatin1Char('d')) + QStringLiteral("/Varneth Game");
        struct Case {
            QString path;
            int width;
        };
        const Case cases[] = {
            {QStringLiteral("/home/player/Varneth Game"), 1000},
            {cafe, metrics.horizontalAdvance(cafe)},
            {cafe, 200},
            {longPath, 300},
        };
        for (const Case& c : cases) {
            const QString shown = kit::ElidePath(c.path, metrics, c.width);
            if (metrics.horizontalAdvance(c.path) <= c.width) {
                EXPECT_EQ(shown, c.path) << "a path that fits stays whole";
                continue;
            }
            ASSERT_TRUE(shown.startsWith(kDots)) << shown.toStdString();
            const QString end = shown.mid(kDots.size());
            EXPECT_TRUE(c.path.endsWith(end)) << shown.toStdString();
            EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
            // One letter more would not fit (a combining mark before the end is no letter of its own).
            const QString oneMore = c.path.right(end.size() + 1);
            if (oneMore.front().category() != QChar::Mark_NonSpacing) {
                EXPECT_GT(metrics.horizontalAdvance(kDots + oneMore), c.width) << "the longest end: " << shown.toStdString();
            }
        }
        // Every width cuts between whole letters: no end starts with the combining mark.
        for (int width = 0; width <= metrics.horizontalAdvance(cafe); width += 2) {
            const QString shown = kit::ElidePath(cafe, metrics, width);
            EXPECT_FALSE(shown.contains(QStringLiteral("...\u0301"))) << width;
        }
    });
}

}  // namespace

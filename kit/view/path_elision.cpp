#include "kit/view/path_elision.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace kit {
namespace {

// Where the path's letters begin, from the first to the last.
std::vector<qsizetype> LetterStarts(const QString& path) {
    std::vector<qsizetype> starts;
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, path);
    for (qsizetype at = letters.position(); at >= 0 && at < path.size(); at = letters.toNextBoundary()) {
        starts.push_back(at);
    }
    return starts;
}

}  // namespace

QString ElidePath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) return path;
    const QString dots = QStringLiteral("...");
    const int room = width - metrics.horizontalAdvance(dots);
    // The ends grow narrower as their start moves on: the first start whose end fits gives the longest end.
    const std::vector<qsizetype> starts = LetterStarts(path);
    auto fits = std::partition_point(starts.begin(), starts.end(),
                                     [&](qsizetype at) { return metrics.horizontalAdvance(path.mid(at)) > room; });
    return dots + (fits == starts.end() ? QString() : path.mid(*fits));
}

}  // namespace kit

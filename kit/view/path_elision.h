#pragma once

// Internal (Qt): how a path is shown in a field too narrow for it.

#include <QFontMetrics>
#include <QString>

namespace kit {

// The path as it fits `width` pixels in `metrics` (whole pixels, as labels are laid out): whole when it fits,
// else "..." and as much of its end as fits, so that the folders last chosen stay in sight. The cut falls
// between whole letters.
QString ElidePath(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace kit

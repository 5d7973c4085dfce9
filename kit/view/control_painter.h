#pragma once

// Internal (Qt): paints a window's control tree.

#include <QColor>
#include <QPainter>
#include <QRect>

#include <map>
#include <optional>
#include <string>

#include "kit/model/control.h"
#include "kit/model/image_string.h"

namespace kit {

class Label;
class Progress;
class ScrollBox;
class Skin;
class SkinWindow;

QRect ToQRect(const Rect& r);
std::optional<QColor> ResolveQColour(const Skin& skin, const std::string& text);

// Draws one image string into a control's rectangle: "source" part, "dest" inside the control, nine-grid
// "corner" borders kept unscaled, "fade" opacity (times `opacity`). False when the image is missing.
bool PaintImageString(QPainter& painter, const Skin& skin, const Control& control, const std::string& imageString,
                      bool isBackground, double opacity = 1.0);
// The nine-grid drawing of an image into a target rectangle.
void PaintNineGrid(QPainter& painter, const QImage& image, const QRect& source, const QRect& target,
                   const Insets& corner);

// For a right-to-left paragraph: every run of left-to-right letters and digits (with what lies between
// them) isolated, so it keeps its own order.
QString IsolateLeftToRightRuns(const QString& text);

class ControlPainter {
public:
    // `fadeAlphas`: controls fading in or out, with their opacity 0 to 255; one fading out is painted
    // although the model has hidden it already.
    // `hotBar`: the scroll box whose bar is under the mouse (or being dragged), drawn with its hot images.
    ControlPainter(QPainter& painter, const SkinWindow& window, const std::map<const Control*, int>& fadeAlphas,
                   const ScrollBox* hotBar = nullptr);
    void PaintTree(const Control& root);

private:
    void PaintControl(const Control& control);
    void PaintImages(const Control& control);
    void PaintText(const Label& label);
    void PaintProgress(const Progress& progress);
    void PaintScrollBar(const ScrollBox& box);
    void PaintFocusMark(const Control& control);
    bool PaintImageAt(const std::string& imageString, const Control& owner, const Rect& target);

    QPainter& painter_;
    const SkinWindow& window_;
    const Skin& skin_;
    const std::map<const Control*, int>& fadeAlphas_;
    const ScrollBox* hotBar_;
};

}  // namespace kit

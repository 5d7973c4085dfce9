#pragma once

// Internal (Qt): the top-level widget of one form. It lays the form's control tree out for its panel, paints
// it (with the form's shadow around the panel), and turns mouse and keys into the model's input.

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "kit/model/geometry.h"
#include "kit/model/image_string.h"

namespace kit {

class Control;
class Form;
class ScrollBox;
class SkinWindow;

class FormWidget final : public QWidget {
    Q_OBJECT
public:
    explicit FormWidget(Form& form);
    ~FormWidget() override;

    // The form is going: no more calls into it.
    void Detach();
    Form* GetForm() const { return form_; }

    // The panel (the skin's size) and the shadow around it.
    void SetPanelSize(Size panel);
    Size PanelSize() const { return panel_; }
    QPoint PanelOffset() const { return QPoint(shadow_.left, shadow_.top); }
    const Insets& ShadowInsets() const { return shadow_; }

    // Fades the whole window out (about 300 ms), then runs `then`; a fade already running keeps its end and
    // runs every continuation. From the fade's start the window's input goes to what lies under it. Where the fade would show black (no compositor and no owner's picture under
    // the window) the window stays whole and `then` runs on the next step. RestoreOpacity ends a fade and
    // shows the window whole again.
    void FadeOutThen(std::function<void()> then);
    void RestoreOpacity();
    int WindowAlpha() const { return windowAlpha_; }

    // Lays the tree out now and places the embedded views.
    void LayoutNow();
    // The whole widget as painted (transparent where nothing is drawn).
    QImage Render();
    void RenderInto(QPainter& painter);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    SkinWindow* Window() const;
    Point ToClient(const QPoint& widgetPos) const;
    void OnControlChange(Control& control, int change);
    void Animate();
    // Whether the desktop hands this window's input to the windows under it.
    void PassInputThrough(bool through);
    void PlaceEmbeddedViews();
    void PaintOwnerPicture(QPainter& painter);
    void ShapeToPanel();
    void DropCompositorShadow();
    void UpdateCursor(const Control* control);
    bool EditKey(QKeyEvent* event);
    void ShowToolTip(const QPoint& widgetPos, const QPoint& globalPos);
    // The scroll box whose bar lies under a point, if any.
    ScrollBox* BarAt(Point p) const;
    bool InTree(const Control* control) const;
    bool PressOnBar(Point p);
    void DragBar(Point p);

    Form* form_;
    Size panel_;
    Insets shadow_;
    std::string shadowImage_;
    int reloadListener_ = 0;
    QTimer animation_;
    QTimer hover_;
    QPoint lastPos_;
    bool dragging_ = false;
    QPoint dragOffset_;
    std::map<const Control*, int> fadeAlphas_;
    ScrollBox* barDrag_ = nullptr;
    int barGrab_ = 0;
    const ScrollBox* hotBar_ = nullptr;
    std::set<const Control*> fadingOut_;
    QTimer windowFade_;
    bool fadeShows_ = true;
    int windowAlpha_ = 255;
    std::vector<std::function<void()>> afterFade_;
    // Whether the window, since it was last mapped anew, has made the compositor drop a shadow of its own;
    // and the size it returns to meanwhile (sizes on the way are not laid out).
    bool compositorShadowDropped_ = false;
    std::optional<QSize> sizeNudge_;
};

}  // namespace kit

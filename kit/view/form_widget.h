#pragma once

// Internal (Qt): the top-level widget of one form. It lays the form's control tree out for its panel, paints
// it (with the form's shadow around the panel), and turns mouse and keys into the model's input.

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <map>

#include "kit/model/geometry.h"
#include "kit/model/image_string.h"

namespace kit {

class Control;
class Form;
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
    void PlaceEmbeddedViews();
    void PaintOwnerPicture(QPainter& painter);
    void UpdateCursor(const Control* control);
    bool EditKey(QKeyEvent* event);
    void ShowToolTip(const QPoint& widgetPos, const QPoint& globalPos);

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
};

}  // namespace kit

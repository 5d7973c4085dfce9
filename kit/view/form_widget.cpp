#include "kit/view/form_widget.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <xcb/xproto.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kit/model/skin.h"
#include "kit/model/skin_window.h"
#include "kit/model/text_controls.h"
#include "kit/view/browser_view.h"
#include "kit/view/control_painter.h"
#include "kit/view/desktop_compositor.h"
#include "kit/view/form.h"
#include "kit/view/image_cache.h"
#include "kit/view/qt_access.h"
#include "kit/view/qt_text_measurer.h"
#include "kit/view/window_class.h"
#include "kit/view/x_connection.h"

namespace kit {
namespace {

constexpr int kAnimationStepMs = 16;
constexpr int kHotFadeStep = 40;     // 0 to 255 in about 100 ms
constexpr int kFadeInStep = 25;      // about 170 ms
constexpr int kWindowFadeStep = 14;  // about 300 ms
constexpr int kHoverDelayMs = 400;

// The key codes the forms and the model are written against.
int KeyOf(const QKeyEvent& event) {
    int key = event.key();
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return kKeyTab;
        case Qt::Key_Return:
        case Qt::Key_Enter: return kKeyReturn;
        case Qt::Key_Escape: return kKeyEscape;
        case Qt::Key_Space: return kKeySpace;
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Delete: return 0x2E;
        case Qt::Key_Left: return 0x25;
        case Qt::Key_Up: return 0x26;
        case Qt::Key_Right: return 0x27;
        case Qt::Key_Down: return 0x28;
        default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 0x70 + (key - Qt::Key_F1);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
    return key & 0xFFFF;
}

}  // namespace

FormWidget::FormWidget(Form& form) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), form_(&form) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    SkinWindow& window = *form.Window();
    if (window.Attributes().shadowAttached) {
        shadowImage_ = Skin::kDefaultShadowImage;
        shadow_ = ParseImageString(shadowImage_).corner;
    }
    window.SetChangeListener(
        [this](Control& control, SkinWindow::Change change) { OnControlChange(control, static_cast<int>(change)); });
    window.SetSystemCommandHandler([this](SystemCommand command) {
        if (form_ != nullptr) form_->SendSystemCommand(command);
    });
    reloadListener_ = window.GetSkin().AddReloadListener([this] {
        ImageCache::Instance().Clear();
        if (form_ != nullptr) form_->ApplyTitle();
        if (Window() != nullptr) Window()->Root()->RequestLayout();
        LayoutNow();
        update();
    });
    windowFade_.setInterval(kAnimationStepMs);
    connect(&windowFade_, &QTimer::timeout, this, [this] {
        if (fadeShows_) {
            windowAlpha_ = std::max(0, windowAlpha_ - kWindowFadeStep);
            update();
            if (windowAlpha_ > 0) return;
        }
        windowFade_.stop();
        std::vector<std::function<void()>> then = std::move(afterFade_);
        afterFade_.clear();
        for (auto& continuation : then) continuation();
    });
    animation_.setInterval(kAnimationStepMs);
    connect(&animation_, &QTimer::timeout, this, [this] { Animate(); });
    hover_.setSingleShot(true);
    hover_.setInterval(kHoverDelayMs);
    connect(&hover_, &QTimer::timeout, this, [this] {
        if (Window() != nullptr) Window()->MouseHover(ToClient(lastPos_));
    });
}

FormWidget::~FormWidget() { Detach(); }

void FormWidget::Detach() {
    if (form_ == nullptr) return;
    SkinWindow* window = form_->Window();
    if (window != nullptr) {
        window->SetChangeListener({});
        window->SetSystemCommandHandler({});
        window->GetSkin().RemoveReloadListener(reloadListener_);
    }
    animation_.stop();
    hover_.stop();
    windowFade_.stop();
    afterFade_.clear();
    form_ = nullptr;
}

void FormWidget::FadeOutThen(std::function<void()> then) {
    afterFade_.push_back(std::move(then));
    if (windowFade_.isActive()) return;
    // Without a compositor a see-through window shows black, not what lies beneath: a window with no
    // picture of its owner under it stays whole until it goes.
    fadeShows_ = DesktopComposites(*this) || (form_ != nullptr && form_->ShowsOwnerPicture());
    // A window on its way out takes no more input: clicks and keys go to what lies beneath.
    PassInputThrough(true);
    windowFade_.start();
}

void FormWidget::RestoreOpacity() {
    windowFade_.stop();
    windowAlpha_ = 255;
    PassInputThrough(false);
    update();
}

void FormWidget::PassInputThrough(bool through) {
    if (windowHandle() != nullptr) windowHandle()->setFlag(Qt::WindowTransparentForInput, through);
}

SkinWindow* FormWidget::Window() const { return form_ != nullptr ? form_->Window() : nullptr; }

void FormWidget::SetPanelSize(Size panel) {
    sizeNudge_.reset();
    panel_ = panel;
    resize(panel.width + shadow_.Horizontal(), panel.height + shadow_.Vertical());
    LayoutNow();
}

Point FormWidget::ToClient(const QPoint& widgetPos) const {
    return {widgetPos.x() - shadow_.left, widgetPos.y() - shadow_.top};
}

void FormWidget::LayoutNow() {
    SkinWindow* window = Window();
    if (window == nullptr) return;
    window->Layout(panel_, QtTextMeasurer::Instance());
    PlaceEmbeddedViews();
}

void FormWidget::PlaceEmbeddedViews() {
    SkinWindow* window = Window();
    if (window == nullptr) return;
    for (Control* control : window->AllControls()) {
        if (control->Kind() != ControlKind::Custom) continue;
        bool shown = true;
        for (const Control* c = control; c != nullptr; c = c->Parent()) shown = shown && c->IsVisible();
        QRect rect = ToQRect(control->GetRect()).translated(PanelOffset());
        PlaceBrowserView(*control, this, rect, shown);
    }
}

void FormWidget::PaintOwnerPicture(QPainter& painter) {
    // Without a compositor the desktop shows no window under a translucent one: the owner's own picture
    // lies under the dimming layer or the popup's see-through parts, so the window looks the same with and
    // without one.
    Form* owner = form_ != nullptr && form_->ShowsOwnerPicture() ? form_->Owner() : nullptr;
    FormWidget* ownerWidget = owner != nullptr ? WidgetOf(*owner) : nullptr;
    if (ownerWidget == nullptr || !ownerWidget->isVisible()) return;
    painter.drawImage(ownerWidget->pos() - pos(), ownerWidget->Render());
}

void FormWidget::RenderInto(QPainter& painter) {
    SkinWindow* window = Window();
    if (window == nullptr || window->Root() == nullptr) return;
    if (window->NeedsLayout()) LayoutNow();
    PaintOwnerPicture(painter);
    painter.save();
    painter.setOpacity(windowAlpha_ / 255.0);
    if (!shadowImage_.empty()) {
        ImageString shadow = ParseImageString(shadowImage_);
        const QImage& image = ImageCache::Instance().Get(
            window->GetSkin(), window->GetSkin().ImageEntry(window->SkinFolder(), shadow.file, false));
        if (!image.isNull()) PaintNineGrid(painter, image, image.rect(), rect(), shadow.corner);
    }
    painter.translate(PanelOffset());
    ControlPainter(painter, *window, fadeAlphas_, InTree(hotBar_) ? hotBar_ : nullptr).PaintTree(*window->Root());
    painter.restore();
}

QImage FormWidget::Render() {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RenderInto(painter);
    // The web views are widgets of their own: their pictures go over the tree where they are placed.
    if (SkinWindow* window = Window()) {
        for (Control* control : window->AllControls()) {
            QWidget* view = control->Kind() == ControlKind::Custom ? BrowserViewOf(*control) : nullptr;
            if (view != nullptr && view->parentWidget() == this && view->isVisible()) {
                painter.drawImage(view->geometry().topLeft(), view->grab().toImage());
            }
        }
    }
    painter.end();
    return image;
}

void FormWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    RenderInto(painter);
    painter.end();
    if (!compositorShadowDropped_) {
        compositorShadowDropped_ = true;
        QTimer::singleShot(0, this, [this] { DropCompositorShadow(); });
    }
    // Dialogs over this form show its picture: they follow each repaint.
    if (form_ != nullptr) {
        for (Form* dialog : form_->CoveringDialogs()) {
            if (FormWidget* widget = WidgetOf(*dialog)) widget->update();
        }
    }
}

// A compositor that draws shadows of its own (xcompmgr -c) can give a window that the window manager sized
// before it mapped it a shadow even though the window has an alpha channel, and keeps that shadow until the
// window's size changes: drawn under the form's see-through shadow and cut at its edge, it shows as a dark
// band with a hard outer edge. Once the window shows, its native window shrinks a pixel and grows back: a
// compositor that is slow to repaint then keeps a stale row inside the window, which paints it anew, never
// one below it.
void FormWidget::DropCompositorShadow() {
    xcb_connection_t* connection = QtXConnection();
    if (connection == nullptr || internalWinId() == 0 || !isVisible() || !DesktopComposites(*this)) return;
    const auto window = static_cast<xcb_window_t>(internalWinId());
    const auto height = static_cast<std::uint32_t>(std::lround(this->height() * devicePixelRatioF()));
    if (height < 2) return;
    sizeNudge_ = size();
    for (std::uint32_t value : {height - 1, height}) {
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_HEIGHT, &value);
    }
    xcb_flush(connection);
}

void FormWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (sizeNudge_) {
        if (size() != *sizeNudge_) return;
        sizeNudge_.reset();
    }
    panel_ = {std::max(0, width() - shadow_.Horizontal()), std::max(0, height() - shadow_.Vertical())};
    LayoutNow();
    ShapeToPanel();
}

void FormWidget::ShapeToPanel() {
    // Where the desktop does not composite, the shadow around the panel would show black: the window is
    // cut to its panel, and the desktop shows (and takes clicks) where the shadow would be.
    bool hasShadow = shadow_.Horizontal() + shadow_.Vertical() > 0;
    if (hasShadow && !DesktopComposites(*this)) {
        setMask(QRegion(QRect(PanelOffset(), QSize(panel_.width, panel_.height))));
    } else if (!mask().isEmpty()) {
        clearMask();
    }
}

void FormWidget::OnControlChange(Control& control, int change) {
    auto kind = static_cast<SkinWindow::Change>(change);
    if (kind == SkinWindow::Change::Layout) {
        // Laid out again before the next paint.
        update();
        QTimer::singleShot(0, this, [this] {
            if (Window() != nullptr && Window()->NeedsLayout()) LayoutNow();
        });
        return;
    }
    if (kind == SkinWindow::Change::Fade) {
        // From where a fade in the other direction has got to.
        auto it = fadeAlphas_.find(&control);
        int alpha = it != fadeAlphas_.end() ? it->second : (control.IsVisible() ? 0 : 255);
        fadeAlphas_[&control] = alpha;
        if (control.IsVisible()) fadingOut_.erase(&control);
        else fadingOut_.insert(&control);
    }
    if (!animation_.isActive()) animation_.start();
    update();
}

void FormWidget::Animate() {
    SkinWindow* window = Window();
    if (window == nullptr) return;
    bool moving = false;
    std::set<const Control*> faded;
    for (auto it = fadeAlphas_.begin(); it != fadeAlphas_.end();) {
        bool out = fadingOut_.count(it->first) != 0;
        it->second += out ? -kFadeInStep : kFadeInStep;
        if (it->second >= 255 || it->second <= 0) {
            if (out) faded.insert(it->first);
            fadingOut_.erase(it->first);
            it = fadeAlphas_.erase(it);
        } else {
            moving = true;
            ++it;
        }
    }
    std::vector<ScrollBox*> scrolling;
    for (Control* control : window->AllControls()) {
        // Only controls still in the tree: a faded one gives its place up now.
        if (faded.count(control) != 0) control->EndFadeOut();
        auto* box = dynamic_cast<ScrollBox*>(control);
        if (box != nullptr && box->IsScrollAnimating()) scrolling.push_back(box);
        if (!control->FadeHot()) continue;
        int target = control->State() == ControlState::Hot ? 255 : 0;
        int alpha = control->HotAlpha();
        if (alpha == target) continue;
        control->SetHotAlpha(alpha < target ? std::min(target, alpha + kHotFadeStep)
                                            : std::max(target, alpha - kHotFadeStep));
        moving = true;
    }
    // Last: the step that ends a scroll raises its event, whose handler may change the tree.
    for (ScrollBox* box : scrolling) moving = box->StepScrollAnimation() || moving;
    if (!moving) animation_.stop();
    update();
}

void FormWidget::UpdateCursor(const Control* control) {
    for (const Control* c = control; c != nullptr; c = c->Parent()) {
        if (!c->Cursor().empty()) {
            setCursor(c->Cursor() == "hand" ? Qt::PointingHandCursor : Qt::ArrowCursor);
            return;
        }
    }
    setCursor(Qt::ArrowCursor);
}

ScrollBox* FormWidget::BarAt(Point p) const {
    SkinWindow* window = Window();
    for (Control* c = window != nullptr ? window->ControlAt(p) : nullptr; c != nullptr; c = c->Parent()) {
        auto* box = dynamic_cast<ScrollBox*>(c);
        if (box != nullptr && box->ScrollRange() > 0 && box->ScrollBarRect().Contains(p)) return box;
    }
    return nullptr;
}

bool FormWidget::InTree(const Control* control) const {
    SkinWindow* window = Window();
    if (control == nullptr || window == nullptr) return false;
    for (const Control* c : window->AllControls()) {
        if (c == control) return true;
    }
    return false;
}

bool FormWidget::PressOnBar(Point p) {
    ScrollBox* box = BarAt(p);
    if (box == nullptr) return false;
    Rect thumb = box->ThumbRect();
    int along = box->Vertical() ? p.y : p.x;
    int thumbStart = box->Vertical() ? thumb.top : thumb.left;
    if (thumb.Contains(p)) {
        barDrag_ = box;
        barGrab_ = along - thumbStart;
    } else {
        // A press on the track moves one view's length towards it.
        int view = box->Vertical() ? box->Viewport().Height() : box->Viewport().Width();
        box->ScrollBy(along < thumbStart ? -view : view);
    }
    update();
    return true;
}

void FormWidget::DragBar(Point p) {
    if (!InTree(barDrag_)) {
        barDrag_ = nullptr;
        return;
    }
    barDrag_->SetScrollPos(barDrag_->ScrollPosForThumbAt((barDrag_->Vertical() ? p.y : p.x) - barGrab_));
    update();
}

void FormWidget::mouseMoveEvent(QMouseEvent* event) {
    SkinWindow* window = Window();
    if (window == nullptr) return;
    if (dragging_) {
        move(event->globalPosition().toPoint() - dragOffset_);
        return;
    }
    lastPos_ = event->position().toPoint();
    Point p = ToClient(lastPos_);
    if (form_->OnMouseMoveMessage(p) || form_ == nullptr) return;
    if (barDrag_ != nullptr) {
        DragBar(p);
        return;
    }
    const ScrollBox* bar = BarAt(p);
    if (bar != hotBar_) {
        hotBar_ = bar;
        update();
    }
    window->MouseMove(p);
    UpdateCursor(window->ControlAt(p));
    hover_.start();
}

void FormWidget::mousePressEvent(QMouseEvent* event) {
    SkinWindow* window = Window();
    if (window == nullptr || event->button() != Qt::LeftButton) return;
    Point p = ToClient(event->position().toPoint());
    if (PressOnBar(p)) return;
    if (window->InCaption(p)) {
        // The desktop moves the window when it can; elsewhere (offscreen) the kit moves it itself.
        if (windowHandle() == nullptr || !windowHandle()->startSystemMove()) {
            dragging_ = true;
            dragOffset_ = event->globalPosition().toPoint() - pos();
        }
        return;
    }
    window->MouseDown(p);
}

void FormWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ || barDrag_ != nullptr) {
        dragging_ = false;
        barDrag_ = nullptr;
        return;
    }
    SkinWindow* window = Window();
    if (window == nullptr || event->button() != Qt::LeftButton) return;
    window->MouseUp(ToClient(event->position().toPoint()));
}

void FormWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover_.stop();
    if (barDrag_ == nullptr && hotBar_ != nullptr) {
        hotBar_ = nullptr;
        update();
    }
    if (Window() != nullptr) Window()->MouseLeave();
}

void FormWidget::wheelEvent(QWheelEvent* event) {
    SkinWindow* window = Window();
    if (window == nullptr) return;
    Point p = ToClient(event->position().toPoint());
    for (Control* c = window->ControlAt(p); c != nullptr; c = c->Parent()) {
        if (auto* scroll = dynamic_cast<ScrollBox*>(c)) {
            int steps = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
            scroll->ScrollBy(-steps * scroll->ScrollUnit() / 120);
            update();
            return;
        }
    }
}

bool FormWidget::EditKey(QKeyEvent* event) {
    SkinWindow* window = Window();
    auto* edit = window != nullptr ? dynamic_cast<RichEdit*>(window->GetFocus()) : nullptr;
    if (edit == nullptr || edit->ReadOnly() || !edit->IsEnabled()) return false;
    const bool select = (event->modifiers() & Qt::ShiftModifier) != 0;
    if (event->matches(QKeySequence::Paste)) {
        edit->InsertText(QGuiApplication::clipboard()->text().toStdString());
        return true;
    }
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        if (!edit->SelectedText().empty())
            QGuiApplication::clipboard()->setText(QString::fromStdString(edit->SelectedText()));
        if (event->matches(QKeySequence::Cut)) edit->DeleteBackward();
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        edit->SelectAll();
        return true;
    }
    switch (event->key()) {
        case Qt::Key_Backspace: edit->DeleteBackward(); return true;
        case Qt::Key_Delete: edit->DeleteForward(); return true;
        case Qt::Key_Left: edit->MoveCaret(-1, select); return true;
        case Qt::Key_Right: edit->MoveCaret(1, select); return true;
        case Qt::Key_Home: edit->MoveCaretToEdge(false, select); return true;
        case Qt::Key_End: edit->MoveCaretToEdge(true, select); return true;
        default: break;
    }
    QString typed = event->text();
    if (typed.isEmpty() || !typed.at(0).isPrint()) return false;
    // A key the field does not take (a letter in a digits field) is still the field's.
    edit->InsertText(typed.toStdString());
    return true;
}

void FormWidget::keyPressEvent(QKeyEvent* event) {
    if (form_ == nullptr) return;
    int key = KeyOf(*event);
    if (form_->OnKeyDownMessage(key)) return;
    if (form_ == nullptr || Window() == nullptr) return;
    if (key != kKeyTab && key != kKeyReturn && EditKey(event)) return;
    if (!Window()->KeyDown(key)) QWidget::keyPressEvent(event);
}

bool FormWidget::focusNextPrevChild(bool) { return false; }

bool FormWidget::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    // Qt makes the native window anew at times (a web view's GL surface, a change of flags), each time with
    // the application's class: every new one gets the form's class before it is shown.
    if (event->type() == QEvent::WinIdChange && form_ != nullptr && internalWinId() != 0) {
        SetWindowClass(*this, form_->WindowClassName());
        compositorShadowDropped_ = false;
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        ShowToolTip(help->pos(), help->globalPos());
        return true;
    }
    return QWidget::event(event);
}

void FormWidget::ShowToolTip(const QPoint& widgetPos, const QPoint& globalPos) {
    SkinWindow* window = Window();
    if (window == nullptr) return;
    for (const Control* c = window->ControlAt(ToClient(widgetPos)); c != nullptr; c = c->Parent()) {
        std::string tip = c->ToolTip();
        // A path field may show only its end: the whole path is its tip.
        const auto* label = dynamic_cast<const Label*>(c);
        if (tip.empty() && label != nullptr && label->PathEllipsis()) tip = label->GetText();
        if (!tip.empty()) {
            QToolTip::showText(globalPos, QString::fromStdString(tip), this);
            return;
        }
    }
    QToolTip::hideText();
}

void FormWidget::closeEvent(QCloseEvent* event) {
    // A close from the desktop is the system close command: the form decides, else the kit's own close.
    event->ignore();
    if (form_ != nullptr) form_->SendSystemCommand(SystemCommand::Close);
}

void FormWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A compositor may have come or gone since the window was last shown.
    ShapeToPanel();
    if (form_ != nullptr) platform::SetWindowVisible(form_->Handle(), true);
}

void FormWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden, the window leaves the window manager, which makes a new frame for it when it shows again.
    if (!isMinimized()) compositorShadowDropped_ = false;
    sizeNudge_.reset();
    if (form_ != nullptr && !isMinimized()) platform::SetWindowVisible(form_->Handle(), false);
}

}  // namespace kit

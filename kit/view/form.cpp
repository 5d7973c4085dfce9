#include "kit/view/form.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "kit/base/thread_manager.h"
#include "kit/model/image_string.h"
#include "kit/model/language_table.h"
#include "kit/model/skin.h"
#include "kit/model/text_utils.h"
#include "kit/view/form_widget.h"
#include "kit/view/image_cache.h"
#include "kit/view/qt_access.h"
#include "kit/view/tray_icon.h"
#include "kit/view/ui_application.h"

namespace kit {
namespace {

// Open forms, the front-most last.
std::vector<Form*>& OpenForms() {
    static std::vector<Form*> forms;
    return forms;
}

void ToFront(Form* form) {
    auto& forms = OpenForms();
    forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
    forms.push_back(form);
}

// A handle for a window the directory could not list (no runtime folder): reachable in this process only.
platform::WindowHandle LocalHandle() {
    static std::atomic<platform::WindowHandle> next{1};
    return (platform::WindowHandle{1} << 63) | next++;
}

bool IsLocalHandle(platform::WindowHandle handle) { return (handle >> 63) != 0; }

// Runs on the UI thread; without a registered thread 0 (a bare test) on the Qt loop.
void PostToUi(QObject* context, std::function<void()> work) {
    auto shared = std::make_shared<std::function<void()>>(std::move(work));
    if (ThreadManager::PostTask(kThreadUi, [shared] { (*shared)(); })) return;
    if (context != nullptr) QTimer::singleShot(0, context, [shared] { (*shared)(); });
}

}  // namespace

FormWidget* WidgetOf(const Form& form) { return form.widget_; }

Form::Form() = default;

Form::~Form() {
    InvalidateWeakCallbacks();
    auto& forms = OpenForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (handle_ != platform::kNoWindow && !IsLocalHandle(handle_)) platform::UnregisterWindow(handle_);
    if (!closing_) HoldOwner(false);
    if (widget_ != nullptr) {
        widget_->Detach();
        widget_->hide();
        widget_->deleteLater();
        widget_ = nullptr;
    }
    window_.reset();
}

std::unique_ptr<Control> Form::CreateCustomControl(std::string_view) { return nullptr; }

bool Form::HandleWindowMessage(const platform::WindowMessage&, std::uint64_t&) { return false; }

bool Form::OnCloseMessage(int) { return false; }

bool Form::OnSystemCommand(SystemCommand) { return false; }

bool Form::OnKeyDownMessage(int) { return false; }

bool Form::OnMouseMoveMessage(Point) { return false; }

std::string Form::TitleTextId() const { return {}; }

bool Form::IsPopup() const { return false; }

void Form::CloseWithResult(int result) { Close(result); }

bool Form::Create(Form* owner) {
    if (window_ != nullptr || !IsUiStarted()) return false;
    Skin* skin = Skin::Current();
    if (skin == nullptr) return false;
    auto window = std::make_unique<SkinWindow>(*skin, WindowClassName(), SkinFolder(), SkinFileName());
    if (!window->Build([this](std::string_view element) { return CreateCustomControl(element); })) return false;
    window_ = std::move(window);
    ownerHandle_ = owner != nullptr ? owner->Handle() : platform::kNoWindow;

    widget_ = new FormWidget(*this);
    if (IsPopup()) {
        // Not managed by the desktop: never focused or activated, no task-bar entry, above its owner. The
        // last two are what X gives a tooltip anyway; named here, the native window is not made anew (with
        // the application's class) when it first shows.
        widget_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint);
        widget_->setAttribute(Qt::WA_ShowWithoutActivating);
    } else if (owner != nullptr) {
        widget_->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    }
    ApplyTitle();
    // A dialog shows its owner's icon in the desktop's switcher.
    if (owner != nullptr && owner->widget_ != nullptr) widget_->setWindowIcon(owner->widget_->windowIcon());
    Size panel = window_->Attributes().size;
    if (owner != nullptr && window_->Attributes().expand) {
        // As large as the owner's top-level window less the expand values.
        Form* top = owner;
        while (top->Owner() != nullptr) top = top->Owner();
        Rect ownerRect = top->WindowRect();
        panel = {std::max(0, ownerRect.Width() - window_->Attributes().expand->width),
                 std::max(0, ownerRect.Height() - window_->Attributes().expand->height)};
    }
    widget_->SetPanelSize(panel);
    if (owner != nullptr && owner->widget_ != nullptr) {
        widget_->winId();
        owner->widget_->winId();
        if (widget_->windowHandle() != nullptr)
            widget_->windowHandle()->setTransientParent(owner->widget_->windowHandle());
    }

    platform::WindowSpec spec;
    spec.className = WindowClassName();
    spec.handler = [](const platform::WindowMessage& message) -> std::optional<std::uint64_t> {
        Form* form = Form::FromHandle(message.window);
        return form != nullptr ? form->Dispatch(message) : 0;
    };
    spec.poster = [](std::function<void()> work) { ThreadManager::PostTask(kThreadUi, std::move(work)); };
    handle_ = platform::RegisterWindow(std::move(spec));
    if (handle_ == platform::kNoWindow) handle_ = LocalHandle();
    OpenForms().insert(OpenForms().begin(), this);

    BuildWindow();
    return true;
}

bool Form::ShowModal(Form* owner, DialogResultCallback onResult) {
    if (owner == nullptr || !Create(owner)) return false;
    modal_ = true;
    onResult_ = std::move(onResult);
    HoldOwner(true);
    CenterWindow();
    Show(true);
    return true;
}

void Form::Show(bool activate) {
    if (widget_ == nullptr) return;
    if (widget_->isMinimized()) widget_->showNormal();
    else widget_->show();
    platform::SetWindowVisible(handle_, true);
    if (activate || IsPopup()) BringToFront();
}

void Form::Hide() {
    if (widget_ == nullptr) return;
    widget_->hide();
    platform::SetWindowVisible(handle_, false);
}

void Form::Minimize() {
    if (widget_ != nullptr) widget_->showMinimized();
}

void Form::Restore() {
    if (widget_ == nullptr) return;
    widget_->showNormal();
    platform::SetWindowVisible(handle_, true);
}

void Form::BringToFront() {
    if (widget_ == nullptr) return;
    if (widget_->isMinimized()) widget_->showNormal();
    if (!widget_->isVisible()) widget_->show();
    widget_->raise();
    // A popup is raised only: its owner keeps the focus and the activation.
    if (!IsPopup()) {
        widget_->activateWindow();
        widget_->setFocus(Qt::ActiveWindowFocusReason);
    }
    platform::MarkWindowRaised(handle_);
    ToFront(this);
}

void Form::CenterWindow() {
    if (widget_ == nullptr) return;
    QRect area;
    if (Form* owner = Owner()) {
        Rect r = owner->WindowRect();
        area = QRect(r.left, r.top, r.Width(), r.Height());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    Size panel = widget_->PanelSize();
    MoveTo(area.left() + (area.width() - panel.width) / 2, area.top() + (area.height() - panel.height) / 2);
}

void Form::MoveTo(int x, int y) {
    if (widget_ != nullptr) widget_->move(x - widget_->PanelOffset().x(), y - widget_->PanelOffset().y());
}

Rect Form::WindowRect() const {
    if (widget_ == nullptr) return {};
    QPoint origin = widget_->pos() + widget_->PanelOffset();
    Size panel = widget_->PanelSize();
    return {origin.x(), origin.y(), origin.x() + panel.width, origin.y() + panel.height};
}

void Form::EnableWindow(bool enabled) {
    if (widget_ != nullptr) widget_->setEnabled(enabled);
}

bool Form::IsWindowEnabled() const { return widget_ != nullptr && widget_->isEnabled(); }

bool Form::IsVisible() const { return widget_ != nullptr && widget_->isVisible(); }

bool Form::IsMinimized() const { return widget_ != nullptr && widget_->isMinimized(); }

bool Form::HasKeyboardFocus() const {
    return widget_ != nullptr && QGuiApplication::focusWindow() != nullptr &&
           QGuiApplication::focusWindow() == widget_->windowHandle();
}

void Form::HideToTray() {
    if (TrayIcon::IsAvailable() && TrayIcon::AnyShown()) Hide();
    else Minimize();
}

void Form::Close(int result) {
    platform::WindowHandle handle = handle_;
    std::function<void()> request = [handle, result] {
        if (Form* form = Form::FromHandle(handle)) form->RunCloseRequest(result);
    };
    // A shown window fades out first; the request itself always comes on a later turn of the loop. The
    // owner of a modal one takes input again as the fade starts, since the fading window lets it through.
    if (widget_ != nullptr && widget_->isVisible()) {
        HoldOwner(false);
        QObject* context = widget_;
        widget_->FadeOutThen([context, request] { PostToUi(context, request); });
        return;
    }
    PostToUi(widget_, std::move(request));
}

void Form::HoldOwner(bool hold) {
    if (!modal_ || holdsOwner_ == hold) return;
    holdsOwner_ = hold;
    if (Form* owner = Owner()) owner->EnableWindow(!hold);
}

void Form::RunCloseRequest(int result) {
    if (closing_) return;
    if (OnCloseMessage(result)) {
        // The form keeps its window: whole again, and modal again.
        if (widget_ != nullptr) widget_->RestoreOpacity();
        HoldOwner(true);
        return;
    }
    DestroyWindow(result);
}

void Form::DestroyWindow(int result) {
    closing_ = true;
    Form* owner = modal_ ? Owner() : nullptr;
    if (widget_ != nullptr) widget_->hide();
    // Let go at the fade's start already, the owner may be held by another modal window by now.
    HoldOwner(false);
    // An owner that was hidden or minimised meanwhile (hidden to the tray) stays so, and one that another modal
    // window holds by now (opened while this one faded) leaves that one in front.
    if (owner != nullptr && owner->IsVisible() && !owner->IsMinimized() && owner->IsWindowEnabled()) {
        owner->BringToFront();
    }
    if (onResult_) {
        DialogResultCallback callback = std::move(onResult_);
        PostToUi(owner != nullptr ? WidgetOf(*owner) : nullptr, [callback, result] { callback(result); });
    }
    std::function<void()> destroyed = std::move(onDestroyed_);
    delete this;
    if (destroyed) destroyed();
}

void Form::SendSystemCommand(SystemCommand command) {
    if (OnSystemCommand(command)) return;
    switch (command) {
        case SystemCommand::Minimize: Minimize(); break;
        case SystemCommand::Maximize:
            if (widget_ != nullptr) widget_->showMaximized();
            break;
        case SystemCommand::Restore: Restore(); break;
        case SystemCommand::Close: Close(0); break;
    }
}

void Form::ApplyTitle() {
    if (widget_ == nullptr || window_ == nullptr) return;
    const LanguageTable& language = window_->GetSkin().Language();
    // A dialog without a title of its own carries the nearest owner's, so no window is left untitled.
    std::string title;
    for (const Form* form = this; form != nullptr && title.empty(); form = form->Owner()) {
        std::string id = form->TitleTextId();
        if (!id.empty()) title = language.GetText(id);
    }
    // The texts come from the skin archive: none may reorder what the desktop shows as the title.
    widget_->setWindowTitle(QString::fromStdString(WithoutBidiControls(title)));
}

bool Form::SetWindowIcon(const std::vector<std::string>& images) {
    if (widget_ == nullptr || window_ == nullptr || images.empty()) return false;
    const Skin& skin = window_->GetSkin();
    QIcon icon;
    for (const std::string& image : images) {
        std::string entry = skin.ImageEntry(window_->SkinFolder(), ParseImageString(image).file, false);
        const QImage& picture = ImageCache::Instance().Get(skin, entry);
        if (picture.isNull()) return false;
        icon.addPixmap(QPixmap::fromImage(picture));
    }
    widget_->setWindowIcon(icon);
    return true;
}

int Form::DisplayScalePercent() const {
    qreal ratio = 1.0;
    if (widget_ != nullptr) ratio = widget_->devicePixelRatioF();
    else if (QScreen* screen = QGuiApplication::primaryScreen()) ratio = screen->devicePixelRatio();
    return static_cast<int>(std::lround(ratio * 100.0));
}

std::optional<std::uint64_t> Form::Dispatch(const platform::WindowMessage& message) {
    if (platform::IsWindowRequest(message.message)) {
        if (message.message == platform::kWindowRequestRaise) BringToFront();
        else Show(false);
        return 1;
    }
    std::uint64_t result = 0;
    // A handler may dispatch another message of its own; each keeps its own answer.
    bool outer = std::exchange(unanswered_, false);
    bool consumed = HandleWindowMessage(message, result);
    if (std::exchange(unanswered_, outer)) return std::nullopt;
    return consumed ? result : 0;
}

Form* Form::Owner() const { return FromHandle(ownerHandle_); }

bool Form::ShowsOwnerPicture() const {
    if (window_ == nullptr || ownerHandle_ == platform::kNoWindow) return false;
    return window_->Attributes().expand.has_value() || IsPopup();
}

std::vector<Form*> Form::CoveringDialogs() const {
    std::vector<Form*> dialogs;
    for (Form* form : OpenForms()) {
        bool covering = form != this && form->ownerHandle_ == handle_ && form->ShowsOwnerPicture();
        if (covering && !form->closing_) dialogs.push_back(form);
    }
    return dialogs;
}

Control* Form::FindControl(std::string_view name) const { return window_ ? window_->FindControl(name) : nullptr; }

bool Form::SetProperty(const std::string& name, std::uint64_t value) {
    return !IsLocalHandle(handle_) && platform::SetWindowProperty(handle_, name, value);
}

bool Form::PostMessage(std::uint64_t message, std::uint64_t wParam, std::uint64_t lParam) {
    if (!IsLocalHandle(handle_)) return platform::PostWindowMessage(handle_, message, wParam, lParam);
    platform::WindowHandle handle = handle_;
    PostToUi(widget_, [handle, message, wParam, lParam] {
        if (Form* form = Form::FromHandle(handle)) form->Dispatch({handle, message, wParam, lParam, getpid(), false});
    });
    return true;
}

Form* Form::FindByClass(std::string_view className) {
    auto& forms = OpenForms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        if (!(*it)->closing_ && (*it)->WindowClassName() == className) return *it;
    }
    return nullptr;
}

Form* Form::FromHandle(platform::WindowHandle handle) {
    if (handle == platform::kNoWindow) return nullptr;
    for (Form* form : OpenForms()) {
        if (form->handle_ == handle && !form->closing_) return form;
    }
    return nullptr;
}

}  // namespace kit

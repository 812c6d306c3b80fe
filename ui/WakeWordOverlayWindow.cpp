#include "ui/WakeWordOverlayWindow.h"

#include "ui/WakeWordOverlayView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

WakeWordOverlayWindow::WakeWordOverlayWindow(WakeWordOverlayState& state,
                                             std::function<void(QWindow*)> keepOnAllDesktops, QObject* parent)
    : QObject(parent)
    , state_(state)
    , keepOnAllDesktops_(std::move(keepOnAllDesktops))
{
    connect(&state_, &WakeWordOverlayState::showRequested, this, &WakeWordOverlayWindow::present);
}

WakeWordOverlayWindow::~WakeWordOverlayWindow() { delete panel_; }

WakeWordOverlayView* WakeWordOverlayWindow::panel() const { return panel_; }

void WakeWordOverlayWindow::present(Visual visual)
{
    if (visual == Visual::hidden) {
        if (panel_)
            panel_->hide();
        return;
    }
    if (!panel_)
        createPanel();
    place();
    if (!panel_->isVisible() && keepOnAllDesktops_) {
        // Qt rewrites the state list at every map: the hints go on again each time.
        keepOnAllDesktops_(panel_->windowHandle());
        applyOnExpose_ = true;
    }
    panel_->show();
    panel_->raise();
}

void WakeWordOverlayWindow::createPanel()
{
    // Input passes through to the window below. A window manager would put the
    // panel in a frame window of its own, which catches the clicks the panel lets
    // through: the panel bypasses the manager, so it has no frame, no taskbar
    // entry and no focus, and shows on every desktop.
    panel_ = new WakeWordOverlayView(state_);
    panel_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
                           | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setAttribute(Qt::WA_TranslucentBackground);
    panel_->setAttribute(Qt::WA_QuitOnClose, false);
    panel_->setFocusPolicy(Qt::NoFocus);
    panel_->setWindowTitle(QStringLiteral("Parlovox Wake Word"));
    panel_->winId();  // the native window, for the hints before the first map
    if (keepOnAllDesktops_)
        panel_->windowHandle()->installEventFilter(this);
}

void WakeWordOverlayWindow::place()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;  // shown where it was
    const QRect area = screen->availableGeometry();
    const int x = area.left() + area.width() / 2 - WakeWordOverlayView::kWidth / 2;
    const int y = area.bottom() + 1 - kBottomMargin - WakeWordOverlayView::kHeight;
    panel_->move(x, y);
}

bool WakeWordOverlayWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (applyOnExpose_ && panel_ && watched == panel_->windowHandle() && event->type() == QEvent::Expose
        && panel_->windowHandle()->isExposed()) {
        applyOnExpose_ = false;
        keepOnAllDesktops_(panel_->windowHandle());
    }
    return QObject::eventFilter(watched, event);
}

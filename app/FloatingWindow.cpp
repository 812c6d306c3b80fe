#include "app/FloatingWindow.h"

#include "ui/Theme.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSizeGrip>
#include <QWindow>
#include <QVBoxLayout>

FloatingWindow::FloatingWindow(const QString& title, QSize initialSize, QSize minimumSize,
                               std::function<void(QWindow*)> keepOnAllDesktops, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , keepOnAllDesktops_(std::move(keepOnAllDesktops))
{
    setWindowTitle(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(minimumSize);
    resize(initialSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Frameless windows get no resize border from the window manager.
    sizeGrip_ = new QSizeGrip(this);
    sizeGrip_->setToolTip(tr("Resize"));
    placeTopRight();
}

void FloatingWindow::setContent(QWidget* content)
{
    delete content_;
    content_ = content;
    if (content_)
        layout()->addWidget(content_);
    sizeGrip_->raise();
}

void FloatingWindow::setBackgroundOpacity(double opacity)
{
    backgroundOpacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

void FloatingWindow::placeTopRight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.right() + 1 - 20 - width(), area.top() + 20);
}

void FloatingWindow::toggle()
{
    if (isVisible())
        hide();
    else
        bringToFront();
}

void FloatingWindow::bringToFront()
{
    show();
    raise();
    activateWindow();
}

void FloatingWindow::closeEvent(QCloseEvent* event)
{
    hide();
    event->ignore();
}

void FloatingWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Before the map the hints go on the window; once the window manager has
    // taken the window (it is exposed), they go to the manager, since Qt
    // rewrites the window's state list when it maps it.
    if (keepOnAllDesktops_)
        keepOnAllDesktops_(windowHandle());
    askManagerOnExpose_ = true;
    if (windowHandle())
        windowHandle()->installEventFilter(this);
}

void FloatingWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    askManagerOnExpose_ = false;
}

bool FloatingWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (askManagerOnExpose_ && watched == windowHandle() && event->type() == QEvent::Expose
        && windowHandle()->isExposed()) {
        askManagerOnExpose_ = false;
        if (keepOnAllDesktops_)
            keepOnAllDesktops_(windowHandle());
    }
    return QWidget::eventFilter(watched, event);
}

void FloatingWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize grip = sizeGrip_->sizeHint();
    sizeGrip_->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(), grip.height());
    sizeGrip_->raise();
}

void FloatingWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Theme::paintWindowBackground(painter, rect(), backgroundOpacity_);
}

// Frameless: the window moves when its background is dragged.
void FloatingWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void FloatingWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - dragOffset_);
    QWidget::mouseMoveEvent(event);
}

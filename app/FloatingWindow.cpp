#include "app/FloatingWindow.h"

#include "ui/Theme.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

FloatingWindow::FloatingWindow(const QString& title, QSize initialSize, QSize minimumSize, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(minimumSize);
    resize(initialSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    placeTopRight();
}

void FloatingWindow::setContent(QWidget* content)
{
    delete content_;
    content_ = content;
    if (content_)
        layout()->addWidget(content_);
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

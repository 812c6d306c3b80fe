#pragma once

#include <QWidget>

#include <functional>

class QSizeGrip;
class QWindow;

// A frameless, always-on-top tool window on a translucent dark background,
// shown on every virtual desktop and resized by the grip in its corner.
// Closing hides it, so its content and state survive until the application quits.
class FloatingWindow : public QWidget {
    Q_OBJECT
public:
    // keepOnAllDesktops asks the window manager to show a window on every desktop.
    FloatingWindow(const QString& title, QSize initialSize, QSize minimumSize,
                   std::function<void(QWindow*)> keepOnAllDesktops, QWidget* parent = nullptr);

    // Replaces the content; the window takes ownership.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Opacity of the dark background (0...1); the content stays opaque.
    void setBackgroundOpacity(double opacity);
    double backgroundOpacity() const { return backgroundOpacity_; }

    // Top-right corner of the primary screen's available area, 20 px from its edges.
    void placeTopRight();
    // Visible → hide; hidden → show, raise and activate.
    void toggle();
    void bringToFront();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::function<void(QWindow*)> keepOnAllDesktops_;
    QWidget* content_ = nullptr;
    double backgroundOpacity_ = 0.85;
    QPoint dragOffset_;
    QSizeGrip* sizeGrip_ = nullptr;
    bool askManagerOnExpose_ = false;
};

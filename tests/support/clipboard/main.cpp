// Holds the clipboard the way the tray app does: a Qt program with no window
// sets it and stays alive to serve it. With --window it is the app the user
// works in instead: it shows a window, waits for the focus, and sets the text on
// the first key press (Wayland wants the serial of an input event for that).
//
//   clipboard_owner [--window] [--format TYPE DATA]... [TEXT]
//
// Each --format adds another format beside the text (without --window).
//
// Prints "focused yes|no" (with --window) and "ready owns=yes|no" once the text
// is set, then runs until killed, or for a minute at most.
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {
void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void setClipboard(const QString& text, const QList<std::pair<QString, QByteArray>>& formats = {})
{
    auto* data = new QMimeData;
    data->setText(text);
    for (const auto& [type, bytes] : formats)
        data->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
    QGuiApplication::processEvents();
    say(QGuiApplication::clipboard()->ownsClipboard() ? "ready owns=yes" : "ready owns=no");
}

class PlainWindow : public QRasterWindow {
public:
    QString textOnKey;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white); }
    void keyPressEvent(QKeyEvent*) override
    {
        if (!textOnKey.isEmpty())
            setClipboard(std::exchange(textOnKey, QString()));
    }
};
}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool withWindow = args.removeAll(QStringLiteral("--window")) > 0;
    QList<std::pair<QString, QByteArray>> formats;
    while (args.size() >= 3 && args.first() == QLatin1String("--format")) {
        formats.append({args.at(1), args.at(2).toUtf8()});
        args = args.mid(3);
    }
    const QString text = args.value(0);

    PlainWindow window;
    if (withWindow) {
        window.setTitle(QStringLiteral("clipboard_owner"));
        window.resize(200, 100);
        window.show();
        QElapsedTimer waited;
        waited.start();
        while (!window.isActive() && waited.elapsed() < 5000)
            app.processEvents(QEventLoop::AllEvents, 50);
        say(window.isActive() ? "focused yes" : "focused no");
        window.textOnKey = text;
    } else if (!text.isEmpty()) {
        setClipboard(text, formats);
    }
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}

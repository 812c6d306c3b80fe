// A plain text window to paste into, as an editor the user works in: one
// QPlainTextEdit, Ctrl+V pastes the clipboard. Prints "focused" once it has the
// keyboard focus and "text <JSON string>" whenever its text changes; runs
// until killed, or for a minute at most.
//
//   text_window TITLE
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>

namespace {
void say(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPlainTextEdit editor;
    editor.setWindowTitle(app.arguments().value(1, QStringLiteral("text_window")));
    editor.resize(400, 200);
    QObject::connect(&editor, &QPlainTextEdit::textChanged, [&editor] {
        // An array keeps line breaks and quotes on one line.
        const QByteArray json = QJsonDocument(QJsonArray{editor.toPlainText()}).toJson(QJsonDocument::Compact);
        say("text " + json.mid(1, json.size() - 2));
    });
    QObject::connect(&app, &QApplication::focusChanged, [&editor](QWidget*, QWidget* now) {
        if (now == &editor)
            say("focused");
    });
    editor.show();
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}

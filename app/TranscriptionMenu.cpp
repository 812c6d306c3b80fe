#include "app/TranscriptionMenu.h"

TranscriptionMenu::TranscriptionMenu(QWidget* parent)
    : QMenu(parent)
{
}

QString TranscriptionMenu::wakeWordItemTitle(bool wakeWordEnabled, const QString& wakeWord)
{
    if (wakeWordEnabled)
        return QString::fromUtf8("👂 Listening Mode: Aus");
    return QString::fromUtf8("💤 Listening Mode: An (\"") + wakeWord + QStringLiteral("\")");
}

void TranscriptionMenu::rebuild(bool wakeWordEnabled, const QString& wakeWord)
{
    clear();
    addAction(QStringLiteral("Show Window"), this, &TranscriptionMenu::showWindowRequested);
    addSeparator();
    addAction(wakeWordItemTitle(wakeWordEnabled, wakeWord), this, &TranscriptionMenu::toggleWakeWordRequested);
    addSeparator();
    QAction* settings = addAction(QStringLiteral("Settings..."), this, &TranscriptionMenu::openSettingsRequested);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addSeparator();
    QAction* quit = addAction(QStringLiteral("Quit Parlovox"), this, &TranscriptionMenu::quitRequested);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

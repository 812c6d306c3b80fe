#include "app/TranscriptionMenu.h"

#include "dictation/RecentTexts.h"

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

void TranscriptionMenu::rebuild(bool wakeWordEnabled, const QString& wakeWord, const QStringList& recent)
{
    clear();
    addAction(QStringLiteral("Show Window"), this, &TranscriptionMenu::showWindowRequested);
    QMenu* recentMenu = addMenu(QStringLiteral("Recent"));
    recentMenu->setEnabled(!recent.isEmpty());
    for (int i = 0; i < recent.size(); ++i) {
        // "&" would mark a mnemonic and vanish.
        QAction* item = recentMenu->addAction(RecentTexts::label(recent[i]).replace(u'&', QStringLiteral("&&")));
        item->setToolTip(recent[i].left(500));
        connect(item, &QAction::triggered, this, [this, i] { emit recentTextChosen(i); });
    }
    addSeparator();
    addAction(wakeWordItemTitle(wakeWordEnabled, wakeWord), this, &TranscriptionMenu::toggleWakeWordRequested);
    addSeparator();
    QAction* settings = addAction(QStringLiteral("Settings..."), this, &TranscriptionMenu::openSettingsRequested);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addSeparator();
    QAction* quit = addAction(QStringLiteral("Quit Parlovox"), this, &TranscriptionMenu::quitRequested);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

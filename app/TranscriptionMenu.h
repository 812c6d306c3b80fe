#pragma once

#include <QMenu>

// The transcription tray item's menu, rebuilt each time it opens so the
// wake-word item shows the current state.
class TranscriptionMenu : public QMenu {
    Q_OBJECT
public:
    explicit TranscriptionMenu(QWidget* parent = nullptr);

    // Rebuilds the items for the given wake-word state and recent texts (newest first).
    void rebuild(bool wakeWordEnabled, const QString& wakeWord, const QStringList& recent = {});

    static QString wakeWordItemTitle(bool wakeWordEnabled, const QString& wakeWord);

signals:
    void showWindowRequested();
    void toggleWakeWordRequested();
    void openSettingsRequested();
    // The recent text at this index (newest first) is to go on the clipboard again.
    void recentTextChosen(int index);
    void quitRequested();
};

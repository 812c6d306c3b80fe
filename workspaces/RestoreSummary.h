#pragma once

#include <QString>
#include <QStringList>

// What a restore really brought back: windows against the saved ones, and the
// terminal folders against the saved ones.
struct RestoreSummary {
    int windowsRestored = 0;
    int windowsSaved = 0;
    int foldersRestored = 0;
    int foldersSaved = 0;
    QStringList missingApplications;  // names with a saved window that did not come back

    bool isComplete() const { return windowsRestored == windowsSaved && foldersRestored == foldersSaved; }
    // "3/3 windows, 1/2 terminal folders; not restored: XTerm"
    QString text() const;
};

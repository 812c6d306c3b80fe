#pragma once

#include <QByteArray>
#include <QString>

// Start at login through XDG autostart: the desktop entry
// <config>/autostart/parlovox.desktop, written or removed; it exists exactly
// while the start at login is on.
class AutostartManager {
public:
    // configDirectory is $XDG_CONFIG_HOME (~/.config); program the executable the entry starts.
    AutostartManager(QString configDirectory, QString program);
    // For this user and the running program.
    static AutostartManager forThisProgram();

    QString entryPath() const;
    bool isEnabled() const;
    // Writes or removes the entry; false with the reason.
    bool setEnabled(bool enabled, QString* error = nullptr);
    // The entry's text; empty when the program's path cannot be written in one.
    QByteArray entry() const;

private:
    QString configDirectory_;
    QString program_;
};

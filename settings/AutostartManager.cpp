#include "settings/AutostartManager.h"

#include "common/DesktopEntryQuoter.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

AutostartManager::AutostartManager(QString configDirectory, QString program)
    : configDirectory_(std::move(configDirectory))
    , program_(std::move(program))
{
}

AutostartManager AutostartManager::forThisProgram()
{
    return {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
            QCoreApplication::applicationFilePath()};
}

QString AutostartManager::entryPath() const { return configDirectory_ + QStringLiteral("/autostart/parlovox.desktop"); }

bool AutostartManager::isEnabled() const
{
    // A dangling link counts: removing it is what turns the start off.
    const QFileInfo file(entryPath());
    return file.exists() || file.isSymLink();
}

QByteArray AutostartManager::entry() const
{
    const std::optional<QString> exec = DesktopEntryQuoter::execArgument(program_);
    if (!exec)
        return {};
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Parlovox\n"
                          "Comment=Dictation, workspaces and Claude Code by voice, from the system tray\n"
                          "Exec=%1\n"
                          "Icon=parlovox\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(*exec)
        .toUtf8();
}

bool AutostartManager::setEnabled(bool enabled, QString* error)
{
    const QString path = entryPath();
    const auto fail = [&](const QString& reason) {
        qCWarning(lcSettings).noquote() << QStringLiteral("❌ Start at login could not be changed: ") + reason;
        if (error)
            *error = reason;
        return false;
    };
    if (!enabled) {
        QFile file(path);
        if (isEnabled() && !file.remove())
            return fail(path + QStringLiteral(": ") + file.errorString());
        qCInfo(lcSettings).noquote() << QStringLiteral("Start at login off: removed ") + path;
        return true;
    }
    const QByteArray text = entry();
    if (text.isEmpty())
        return fail(QStringLiteral("the program path cannot be written in a desktop entry: ") + program_);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return fail(QStringLiteral("cannot create the folder ") + QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return fail(path + QStringLiteral(": ") + file.errorString());
    qCInfo(lcSettings).noquote() << QStringLiteral("Start at login on: wrote ") + path;
    return true;
}

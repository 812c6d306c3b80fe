#include "claude/ClaudeExecutableLocator.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

ClaudeExecutableLocator::Places ClaudeExecutableLocator::ofThisProcess()
{
    return {qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts), QDir::homePath()};
}

QStringList ClaudeExecutableLocator::perUserFolders(const QString& home)
{
    if (home.isEmpty())
        return {};
    return {home + QStringLiteral("/.local/bin"), home + QStringLiteral("/.claude/local"),
            home + QStringLiteral("/.npm-global/bin"), home + QStringLiteral("/node_modules/.bin"),
            home + QStringLiteral("/bin")};
}

std::optional<QString> ClaudeExecutableLocator::locate(const Places& places)
{
    // A relative entry (".", "bin") would name a different file in the pane's folder.
    QStringList folders;
    for (const QString& folder : places.path + perUserFolders(places.home)) {
        if (QDir::isAbsolutePath(folder))
            folders << folder;
    }
    if (folders.isEmpty())
        return std::nullopt;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("claude"), folders);
    if (found.isEmpty() || !QFileInfo(found).isFile())
        return std::nullopt;
    return found;
}

QString ClaudeExecutableLocator::notFoundHint()
{
    return QStringLiteral("Claude Code nicht gefunden. Bitte zuerst installieren:\n"
                          "npm install -g @anthropic-ai/claude-code   (oder curl -fsSL https://claude.ai/install.sh | bash)");
}

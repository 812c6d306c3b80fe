#include "claude/ClaudeExecutableLocator.h"

#include <QDir>
#include <QFileInfo>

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
    for (const QString& folder : places.path + perUserFolders(places.home)) {
        // A relative entry (".", "bin") would name a different file in the pane's folder.
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QFileInfo candidate(QDir(folder).filePath(QStringLiteral("claude")));
        if (candidate.isFile() && candidate.isExecutable())
            return QDir::cleanPath(candidate.filePath());
    }
    return std::nullopt;
}

QString ClaudeExecutableLocator::notFoundHint()
{
    return QStringLiteral("Claude Code nicht gefunden. Bitte zuerst installieren:\n"
                          "npm install -g @anthropic-ai/claude-code   (oder curl -fsSL https://claude.ai/install.sh | bash)");
}

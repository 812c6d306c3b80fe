#include "app/TrayIcons.h"

namespace TrayIcons {

QIcon forSymbol(const QString& symbolName)
{
    struct Mapping {
        const char* symbol;
        const char* themeName;
        const char* bundled;
    };
    static const Mapping mappings[] = {
        {"mic.fill", "audio-input-microphone-symbolic", ":/icons/mic.svg"},
        {"mic.circle.fill", "media-record-symbolic", ":/icons/mic-recording.svg"},
        {"square.stack.3d.up.fill", "view-grid-symbolic", ":/icons/workspaces.svg"},
        {"cpu.fill", "computer-symbolic", ":/icons/claude.svg"},
    };
    for (const Mapping& m : mappings) {
        if (symbolName == QLatin1String(m.symbol))
            return QIcon::fromTheme(QString::fromLatin1(m.themeName), QIcon(QString::fromLatin1(m.bundled)));
    }
    return QIcon(QStringLiteral(":/icons/parlovox.svg"));
}

} // namespace TrayIcons

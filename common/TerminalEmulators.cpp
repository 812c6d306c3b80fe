#include "common/TerminalEmulators.h"

#include <QSet>

namespace {

// WM_CLASS parts (lower case) of common terminal emulators.
const QSet<QString>& terminalClasses()
{
    static const QSet<QString> classes{
        QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"), QStringLiteral("org.gnome.terminal"), QStringLiteral("org.gnome.console"),
        QStringLiteral("kgx"), QStringLiteral("konsole"), QStringLiteral("org.kde.konsole"),
        QStringLiteral("xfce4-terminal"), QStringLiteral("alacritty"), QStringLiteral("kitty"),
        QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("wezterm"), QStringLiteral("tilix"),
        QStringLiteral("com.gexperts.tilix"), QStringLiteral("urxvt"), QStringLiteral("rxvt"),
        QStringLiteral("rxvt-unicode"), QStringLiteral("st"), QStringLiteral("st-256color"),
        QStringLiteral("terminator"), QStringLiteral("lxterminal"), QStringLiteral("mate-terminal"),
        QStringLiteral("qterminal"), QStringLiteral("terminology"), QStringLiteral("foot"),
        QStringLiteral("sakura"), QStringLiteral("guake"), QStringLiteral("tilda"), QStringLiteral("ghostty"),
        QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("x-terminal-emulator"),
    };
    return classes;
}

} // namespace

bool TerminalEmulators::isTerminalClass(const QString& className, const QString& instanceName)
{
    return terminalClasses().contains(className.toLower()) || terminalClasses().contains(instanceName.toLower());
}

#include "system/HotkeyManager.h"

#include "platform/Log.h"

#include <QStringList>

HotkeyManager::HotkeyManager(GlobalHotkeySource& source)
    : source_(source)
{
    if (!source_.isAvailable()) {
        qCWarning(lcSystem).noquote() << "⚠️ Global hotkeys Super+Shift+B and Super+Shift+X unavailable: "
                                             + source_.unavailableReason();
        return;
    }
    // Either key does the same; which one was pressed does not matter.
    source_.setPressHandler([this](int) { handlePress(); });
    eventHandler_ = true;
    hotKeyRefB_ = registerHotkey(identifierB, keyCodeB_, QStringLiteral("Super+Shift+B"));
    hotKeyRefX_ = registerHotkey(identifierX, keyCodeX_, QStringLiteral("Super+Shift+X"));
    // Only what was registered: another program may hold either combination.
    QStringList registered;
    if (hotKeyRefB_)
        registered.append(QStringLiteral("Super+Shift+B"));
    if (hotKeyRefX_)
        registered.append(QStringLiteral("Super+Shift+X"));
    if (registered.isEmpty())
        qCWarning(lcSystem).noquote() << "⚠️ No global hotkey registered: dictation starts from the tray or parlovox-ctl";
    else if (registered.size() == 1)
        qCInfo(lcSystem).noquote() << "⌨️ Global hotkey registered: " + registered.first();
    else
        qCInfo(lcSystem).noquote() << "⌨️ Global hotkeys registered: " + registered.join(QStringLiteral(" and "));
}

HotkeyManager::~HotkeyManager()
{
    if (hotKeyRefB_)
        source_.unregisterHotkey(*hotKeyRefB_);
    if (hotKeyRefX_)
        source_.unregisterHotkey(*hotKeyRefX_);
    if (eventHandler_)
        source_.setPressHandler({});
}

void HotkeyManager::setCallback(std::function<void()> callback)
{
    callback_ = std::move(callback);
}

std::optional<int> HotkeyManager::registerHotkey(int identifier, Qt::Key key, const QString& symbol)
{
    QString error;
    if (source_.registerHotkey(identifier, {key, modifiers_}, &error))
        return identifier;
    qCWarning(lcSystem).noquote() << "❌ Global hotkey " + symbol + " could not be registered: " + error;
    return std::nullopt;
}

void HotkeyManager::handlePress()
{
    // A copy: the callback may replace itself or end the manager.
    if (auto callback = callback_)
        callback();
}

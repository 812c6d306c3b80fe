#include "system/HotkeyManager.h"

#include "platform/Log.h"

HotkeyManager::HotkeyManager(GlobalHotkeySource& source)
    : source_(source)
{
    if (!source_.isAvailable()) {
        qCWarning(lcSystem).noquote() << "⚠️ Global hotkeys ⌘⇧B and ⌘⇧X unavailable: " + source_.unavailableReason();
        return;
    }
    // Either key does the same; which one was pressed does not matter.
    source_.setPressHandler([this](int) { handlePress(); });
    eventHandler_ = true;
    hotKeyRefB_ = registerHotkey(identifierB, keyCodeB_, QStringLiteral("⌘⇧B"));
    hotKeyRefX_ = registerHotkey(identifierX, keyCodeX_, QStringLiteral("⌘⇧X"));
    qCInfo(lcSystem).noquote() << "⌨️ Global hotkeys registered: ⌘⇧B and ⌘⇧X";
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

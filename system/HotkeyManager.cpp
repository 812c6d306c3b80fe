#include "system/HotkeyManager.h"

#include "platform/Log.h"

#include <QStringList>

namespace {
const QString symbolB = QStringLiteral("Super+Shift+B");
const QString symbolX = QStringLiteral("Super+Shift+X");
} // namespace

HotkeyManager::HotkeyManager(GlobalHotkeySource& source)
    : source_(source)
{
    if (!source_.isAvailable()) {
        qCWarning(lcSystem).noquote() << "⚠️ Global hotkeys Super+Shift+B and Super+Shift+X unavailable: "
                                             + source_.unavailableReason();
        failure_ = source_.unavailableReason();
        return;
    }
    // Either key does the same; which one was pressed does not matter.
    source_.setPressHandler([this](int) { handlePress(); });
    eventHandler_ = true;
    const bool later = source_.decidesLater();
    if (later)
        source_.setDecisionHandler([this](int identifier, bool bound, const QString& reason) { decided(identifier, bound, reason); });
    hotKeyRefB_ = registerHotkey({identifierB, Qt::Key_B, symbolB, QStringLiteral("toggle-recording"),
                                  QStringLiteral("Start/Stop Recording")});
    hotKeyRefX_ = registerHotkey({identifierX, Qt::Key_X, symbolX, QStringLiteral("toggle-recording-x"),
                                  QStringLiteral("Start/Stop Recording (second key)")});
    undecided_ = later ? int(hotKeyRefB_.has_value()) + int(hotKeyRefX_.has_value()) : 0;
    if (undecided_ > 0)
        qCInfo(lcSystem).noquote() << "⌨️ Asking the desktop for the global hotkeys Super+Shift+B and Super+Shift+X…";
    else
        report();
}

HotkeyManager::~HotkeyManager()
{
    if (hotKeyRefB_)
        source_.unregisterHotkey(*hotKeyRefB_);
    if (hotKeyRefX_)
        source_.unregisterHotkey(*hotKeyRefX_);
    if (eventHandler_) {
        source_.setPressHandler({});
        source_.setDecisionHandler({});
    }
}

void HotkeyManager::setCallback(std::function<void()> callback)
{
    callback_ = std::move(callback);
}

void HotkeyManager::setFailureHandler(std::function<void(const QString& reason)> onFailure)
{
    onFailure_ = std::move(onFailure);
    if (failure_ && onFailure_)
        onFailure_(*failure_);
}

std::optional<int> HotkeyManager::registerHotkey(const Wanted& wanted)
{
    QString error;
    if (source_.registerHotkey(wanted.identifier, {wanted.key, modifiers_, wanted.name, wanted.description}, &error))
        return wanted.identifier;
    qCWarning(lcSystem).noquote() << "❌ Global hotkey " + wanted.symbol + " could not be registered: " + error;
    lastReason_ = error;
    return std::nullopt;
}

void HotkeyManager::decided(int identifier, bool bound, const QString& reason)
{
    if (!bound) {
        qCWarning(lcSystem).noquote() << "❌ Global hotkey " + (identifier == identifierB ? symbolB : symbolX)
                                             + " could not be registered: " + reason;
        lastReason_ = reason;
        (identifier == identifierB ? hotKeyRefB_ : hotKeyRefX_).reset();
    }
    if (undecided_ > 0 && --undecided_ == 0)
        report();
}

void HotkeyManager::report()
{
    // Only what was registered: another program may hold either combination.
    QStringList registered;
    if (hotKeyRefB_)
        registered.append(symbolB);
    if (hotKeyRefX_)
        registered.append(symbolX);
    if (registered.isEmpty()) {
        qCWarning(lcSystem).noquote() << "⚠️ No global hotkey registered: dictation starts from the tray or parlovox-ctl";
        failure_ = lastReason_;
        if (onFailure_)
            onFailure_(*failure_);
    } else if (registered.size() == 1) {
        qCInfo(lcSystem).noquote() << "⌨️ Global hotkey registered: " + registered.first();
    } else {
        qCInfo(lcSystem).noquote() << "⌨️ Global hotkeys registered: " + registered.join(QStringLiteral(" and "));
    }
}

void HotkeyManager::handlePress()
{
    // A copy: the callback may replace itself or end the manager.
    if (auto callback = callback_)
        callback();
}

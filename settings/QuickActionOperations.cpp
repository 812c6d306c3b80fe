#include "settings/QuickActionOperations.h"

#include "settings/AppSettings.h"

namespace QuickActionOperations {

QString trimSpacesAndTabs(const QString& text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool canSave(const QString& name, const QString& prompt)
{
    return !trimSpacesAndTabs(name).isEmpty() && !trimSpacesAndTabs(prompt).isEmpty();
}

QuickAction add(AppSettings& settings, const QString& name, const QString& prompt)
{
    const QuickAction action = QuickAction::make(trimSpacesAndTabs(name), trimSpacesAndTabs(prompt));
    QuickActionList actions = settings.quickActions();
    actions.append(action);
    settings.setQuickActions(actions);
    settings.saveQuickActions();
    return action;
}

bool edit(AppSettings& settings, const QUuid& id, const QString& name, const QString& prompt)
{
    QuickActionList actions = settings.quickActions();
    const auto it = std::find_if(actions.begin(), actions.end(), [&](const QuickAction& a) { return a.id == id; });
    if (it == actions.end()) {
        settings.saveQuickActions();
        return false;
    }
    it->name = trimSpacesAndTabs(name);
    it->prompt = trimSpacesAndTabs(prompt);
    settings.setQuickActions(actions);
    settings.saveQuickActions();
    return true;
}

void remove(AppSettings& settings, const QUuid& id)
{
    QuickActionList actions = settings.quickActions();
    actions.removeIf([&](const QuickAction& a) { return a.id == id; });
    settings.setQuickActions(actions);
    settings.saveQuickActions();
}

QString clipboardText(const QuickAction& action, const QString& transcript)
{
    return transcript.isEmpty() ? action.prompt : action.prompt + QLatin1Char(' ') + transcript;
}

QString copiedMessage(const QuickAction& action) { return action.name + QStringLiteral(" copied!"); }

} // namespace QuickActionOperations

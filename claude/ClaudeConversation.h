#pragma once

#include "claude/AppConversation.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class Clock;
class DaemonClient;
struct ConversationStateInfo;

// The conversation with Claude as the windows and the intents show it: the
// transcript, the conversation phase and the last open question. The daemon's
// reports and the terminal session both write into it.
class ClaudeConversation : public QObject {
    Q_OBJECT

public:
    // The transcript keeps this many newest entries.
    static constexpr qsizetype maxConversationEntries = 500;

    // Follows the conversation states the daemon reports.
    ClaudeConversation(DaemonClient& daemon, Clock& clock, QObject* parent = nullptr);

    const AppConversationState& conversationState() const { return conversationState_; }
    const QList<AppConversationEntry>& conversationEntries() const { return conversationEntries_; }
    // The running number of the first entry: how many entries were dropped or cleared before it.
    qint64 firstEntryNumber() const { return firstEntryNumber_; }
    const std::optional<QString>& lastQuestion() const { return lastQuestion_; }

    void setConversationState(const AppConversationState& state);
    void appendConversationEntry(const AppConversationEntry& entry);
    void setLastQuestion(const std::optional<QString>& question);
    // Empties the transcript; the state goes back to idle and the question is forgotten.
    void clearConversation();
    // A state the daemon reported; a question of a daemon session also joins the transcript.
    void applyDaemonState(const ConversationStateInfo& state);

signals:
    void conversationStateChanged();
    void conversationEntriesChanged();
    void lastQuestionChanged();

private:
    Clock& clock_;
    AppConversationState conversationState_;
    QList<AppConversationEntry> conversationEntries_;
    qint64 firstEntryNumber_ = 0;
    std::optional<QString> lastQuestion_;
};

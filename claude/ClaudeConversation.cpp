#include "claude/ClaudeConversation.h"

#include "claude/DaemonClient.h"
#include "common/ChangeNotify.h"
#include "platform/Clock.h"
#include "protocol/DaemonRecords.h"

ClaudeConversation::ClaudeConversation(DaemonClient& daemon, Clock& clock, QObject* parent)
    : QObject(parent)
    , clock_(clock)
{
    connect(&daemon, &DaemonClient::conversationStateReported, this, &ClaudeConversation::applyDaemonState);
}

void ClaudeConversation::setConversationState(const AppConversationState& state)
{
    changeAndNotify(this, conversationState_, state, &ClaudeConversation::conversationStateChanged);
}

void ClaudeConversation::appendConversationEntry(const AppConversationEntry& entry)
{
    conversationEntries_.append(entry);
    if (conversationEntries_.size() > maxConversationEntries) {
        const qsizetype excess = conversationEntries_.size() - maxConversationEntries;
        conversationEntries_.remove(0, excess);
        firstEntryNumber_ += excess;
    }
    emit conversationEntriesChanged();
}

void ClaudeConversation::setLastQuestion(const std::optional<QString>& question)
{
    changeAndNotify(this, lastQuestion_, question, &ClaudeConversation::lastQuestionChanged);
}

void ClaudeConversation::clearConversation()
{
    if (!conversationEntries_.isEmpty()) {
        firstEntryNumber_ += conversationEntries_.size();
        conversationEntries_.clear();
        emit conversationEntriesChanged();
    }
    setConversationState(AppConversationState::idle());
    setLastQuestion(std::nullopt);
}

void ClaudeConversation::applyDaemonState(const ConversationStateInfo& state)
{
    using Kind = ConversationStateInfo::Kind;
    switch (state.kind) {
    case Kind::idle:
        setConversationState(AppConversationState::idle());
        setLastQuestion(std::nullopt);
        break;
    case Kind::processing:
        setConversationState(AppConversationState::processing());
        break;
    case Kind::waitingForInput: {
        const QString question = state.question.value_or(QStringLiteral("Claude hat eine Frage."));
        setConversationState(AppConversationState::waitingForInput(question, state.options));
        setLastQuestion(question);
        break;
    }
    case Kind::completed:
        setConversationState(AppConversationState::completed(state.summary.value_or(QStringLiteral("Fertig."))));
        setLastQuestion(std::nullopt);
        break;
    case Kind::error:
        setConversationState(AppConversationState::error(state.message.value_or(QStringLiteral("Unbekannter Fehler"))));
        break;
    }
    // A question from one of the daemon's sessions is also a line of the transcript.
    if (state.sessionId && state.kind == Kind::waitingForInput && state.question) {
        AppConversationEntry entry;
        entry.speaker = AppConversationEntry::Speaker::claude;
        entry.text = *state.question;
        entry.timestamp = clock_.now();
        appendConversationEntry(entry);
    }
}

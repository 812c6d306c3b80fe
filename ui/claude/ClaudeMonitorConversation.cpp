#include "ui/claude/ClaudeMonitorConversation.h"

#include "claude/ClaudeConversation.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"
#include "ui/claude/ClaudeMonitorParts.h"
#include "ui/claude/ClaudeMonitorRowList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace ClaudeMonitorParts;

namespace {

QString speakerLabel(AppConversationEntry::Speaker speaker)
{
    switch (speaker) {
    case AppConversationEntry::Speaker::claude: return QStringLiteral("CLAUDE");
    case AppConversationEntry::Speaker::user: return QStringLiteral("DU");
    case AppConversationEntry::Speaker::system: return QStringLiteral("SYSTEM");
    case AppConversationEntry::Speaker::tool: return QStringLiteral("TOOL");
    }
    return {};
}

QColor speakerColor(AppConversationEntry::Speaker speaker)
{
    switch (speaker) {
    case AppConversationEntry::Speaker::claude: return QColor(Theme::cyan);
    case AppConversationEntry::Speaker::user: return green;
    case AppConversationEntry::Speaker::system: return grey;
    case AppConversationEntry::Speaker::tool: return orange;
    }
    return dim;
}

} // namespace

ClaudeMonitorConversation::ClaudeMonitorConversation(ClaudeConversation& conversation, QWidget* parent)
    : ClaudeMonitorCard(parent)
    , conversation_(conversation)
{
    auto* header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("KONVERSATION"), QStringLiteral("sectionTitle"), this));
    header->addStretch();
    auto* clear = new QToolButton(this);
    clear->setObjectName(QStringLiteral("clearConversationButton"));
    clear->setIcon(SymbolIcons::icon(QStringLiteral("trash"), dim));
    clear->setCursor(Qt::PointingHandCursor);
    connect(clear, &QToolButton::clicked, this, [this] { conversation_.clearConversation(); });
    header->addWidget(clear);
    cardLayout()->addLayout(header);
    list_ = new ClaudeMonitorRowList(QStringLiteral("conversationList"), QStringLiteral("KEINE NACHRICHTEN"), this);
    cardLayout()->addWidget(list_);

    connect(&conversation_, &ClaudeConversation::conversationEntriesChanged, this, &ClaudeMonitorConversation::refresh);
    refresh();
}

void ClaudeMonitorConversation::refresh()
{
    if (!window()->isVisible())
        return;  // the window refreshes everything when it is shown
    const QList<AppConversationEntry>& entries = conversation_.conversationEntries();
    list_->sync(conversation_.firstEntryNumber(), entries.size(), [this, &entries](qsizetype index) {
        const AppConversationEntry& entry = entries[index];
        QString head = colored(speakerLabel(entry.speaker), speakerColor(entry.speaker));
        if (entry.toolName)
            head += QLatin1Char(' ') + colored(QStringLiteral("(") + *entry.toolName + QLatin1Char(')'), dim);
        head += QLatin1Char(' ') + colored(entry.timestamp.toString(QStringLiteral("HH:mm:ss")), faint);
        auto* row = textLabel(head + QStringLiteral("<br>") + entry.text.toHtmlEscaped(), QStringLiteral("conversationRow"),
                              list_->rowParent());
        row->setTextFormat(Qt::RichText);
        row->setWordWrap(true);
        return row;
    });
}

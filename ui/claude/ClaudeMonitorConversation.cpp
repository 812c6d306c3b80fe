#include "ui/claude/ClaudeMonitorConversation.h"

#include "claude/ClaudeConversation.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"
#include "ui/claude/ClaudeMonitorParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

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
    area_ = listArea(this, &rows_, QStringLiteral("conversationList"));
    cardLayout()->addWidget(area_);

    connect(&conversation_, &ClaudeConversation::conversationEntriesChanged, this, &ClaudeMonitorConversation::refresh);
    refresh();
}

void ClaudeMonitorConversation::refresh()
{
    const QList<AppConversationEntry>& entries = conversation_.conversationEntries();
    clearLayout(rows_);
    if (entries.isEmpty())
        rows_->addWidget(textLabel(QStringLiteral("KEINE NACHRICHTEN"), QStringLiteral("hint"), area_));
    for (const AppConversationEntry& entry : entries) {
        QString head = colored(speakerLabel(entry.speaker), speakerColor(entry.speaker));
        if (entry.toolName)
            head += QLatin1Char(' ') + colored(QStringLiteral("(") + *entry.toolName + QLatin1Char(')'), dim);
        head += QLatin1Char(' ') + colored(entry.timestamp.toString(QStringLiteral("HH:mm:ss")), faint);
        auto* row = textLabel(head + QStringLiteral("<br>") + entry.text.toHtmlEscaped(), QStringLiteral("conversationRow"), area_);
        row->setTextFormat(Qt::RichText);
        row->setWordWrap(true);
        rows_->addWidget(row);
    }
    rows_->addStretch();
    if (entries.size() != shownCount_)
        scrollToBottom(this, area_);
    shownCount_ = entries.size();
}

/*
 * Builds the Claude monitor as a scrolling column of section widgets that read from the daemon
 * client and the other services passed in. The view creates one log filter of its own and hands it
 * to the sessions, logs and tool-usage sections. Showing the view connects the daemon, refreshes
 * every section and starts a one-second timer that refreshes only the sessions and tool usage.
 * Hiding it drops that timer.
 */
#include "ui/ClaudeMonitorView.h"

#include "claude/DaemonClient.h"
#include "platform/Clock.h"
#include "ui/claude/ClaudeLogFilter.h"
#include "ui/claude/ClaudeMonitorConversation.h"
#include "ui/claude/ClaudeMonitorDaemonPanel.h"
#include "ui/claude/ClaudeMonitorFooter.h"
#include "ui/claude/ClaudeMonitorHeader.h"
#include "ui/claude/ClaudeMonitorLogs.h"
#include "ui/claude/ClaudeMonitorParts.h"
#include "ui/claude/ClaudeMonitorSessions.h"
#include "ui/claude/ClaudeMonitorToolUsage.h"
#include "ui/claude/ClaudeMonitorVoicePanel.h"

#include <QScrollArea>
#include <QVBoxLayout>

// The services are held by reference, so the objects they name must outlive the view.
ClaudeMonitorView::ClaudeMonitorView(Services services, QWidget* parent)
    : QWidget(parent)
    , daemon_(services.daemon)
    , clock_(services.clock)
    , logFilter_(new ClaudeLogFilter(this))
{
    setObjectName(QStringLiteral("claudeMonitorView"));
    setStyleSheet(ClaudeMonitorParts::styleSheet());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The column follows the scroll area's width, and with the horizontal bar off the sections
    // have to fit that width.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* column = new QWidget(scroll);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(10);
    header_ = new ClaudeMonitorHeader(daemon_, column);
    daemonPanel_ = new ClaudeMonitorDaemonPanel(daemon_, column);
    voicePanel_ = new ClaudeMonitorVoicePanel(daemon_, services.terminal, services.conversation, services.voice, column);
    conversation_ = new ClaudeMonitorConversation(services.conversation, column);
    // services was taken by value, so its chooseDirectory can be moved into the sessions section.
    sessions_ = new ClaudeMonitorSessions(daemon_, services.terminal, *logFilter_, clock_, std::move(services.chooseDirectory),
                                          column);
    logs_ = new ClaudeMonitorLogs(daemon_, *logFilter_, column);
    toolUsage_ = new ClaudeMonitorToolUsage(daemon_, *logFilter_, clock_, column);
    footer_ = new ClaudeMonitorFooter(daemon_, column);
    // Sections stack top to bottom in this order. The footer comes after the stretch, so it sits
    // at the bottom when the content is short.
    for (QWidget* section : std::initializer_list<QWidget*>{header_, daemonPanel_, voicePanel_, conversation_, sessions_,
                                                            logs_, toolUsage_})
        layout->addWidget(section);
    layout->addStretch();
    layout->addWidget(footer_);
    scroll->setWidget(column);
}

// Defined here, not in the header where Timer is only forward declared, so that destroying
// elapsedTimer_ sees the complete type.
ClaudeMonitorView::~ClaudeMonitorView() = default;

bool ClaudeMonitorView::showStartSession() const { return sessions_->showStartSession(); }

QString ClaudeMonitorView::newSessionRepoPath() const { return sessions_->newSessionRepoPath(); }

void ClaudeMonitorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    daemon_.connect();
    refresh();
    // Running sessions' elapsed times move on while the window is shown.
    elapsedTimer_ = clock_.createTimer();
    elapsedTimer_->start(std::chrono::seconds(1), true, [this] {
        sessions_->refresh();
        toolUsage_->refresh();
    });
}

void ClaudeMonitorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Destroying the timer stops the per-second refresh while the view is hidden; the next show
    // creates a new one.
    elapsedTimer_.reset();
}

void ClaudeMonitorView::refresh()
{
    header_->refresh();
    daemonPanel_->refresh();
    voicePanel_->refresh();
    conversation_->refresh();
    sessions_->refresh();
    logs_->refresh();
    toolUsage_->refresh();
    footer_->refresh();
}

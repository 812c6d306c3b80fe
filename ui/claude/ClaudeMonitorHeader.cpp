#include "ui/claude/ClaudeMonitorHeader.h"

#include "claude/DaemonClient.h"
#include "ui/SymbolIcons.h"
#include "ui/claude/ClaudeMonitorParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace ClaudeMonitorParts;

ClaudeMonitorHeader::ClaudeMonitorHeader(DaemonClient& daemon, QWidget* parent)
    : QWidget(parent)
    , daemon_(daemon)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    connectionIndicator_ = new QLabel(this);
    connectionIndicator_->setObjectName(QStringLiteral("connectionIndicator"));
    connectionIndicator_->setFixedSize(10, 10);
    row->addWidget(connectionIndicator_);
    row->addWidget(textLabel(QStringLiteral("CLAUDE VOICE CONTROL"), QStringLiteral("title"), this));
    versionLabel_ = textLabel(QString(), QStringLiteral("hint"), this);
    versionLabel_->setObjectName(QStringLiteral("versionLabel"));
    row->addWidget(versionLabel_);
    row->addStretch();
    auto* refreshButton = new QToolButton(this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise")));
    refreshButton->setIconSize(QSize(14, 14));
    refreshButton->setCursor(Qt::PointingHandCursor);
    refreshButton->setToolTip(QStringLiteral("Aktualisieren"));
    connect(refreshButton, &QToolButton::clicked, this, &ClaudeMonitorHeader::refreshPressed);
    row->addWidget(refreshButton);

    connect(&daemon_, &DaemonClient::isConnectedChanged, this, &ClaudeMonitorHeader::refresh);
    connect(&daemon_, &DaemonClient::daemonStatusChanged, this, &ClaudeMonitorHeader::refresh);
    refresh();
}

void ClaudeMonitorHeader::refresh()
{
    const bool connected = daemon_.isConnected();
    connectionIndicator_->setProperty("connected", connected);
    connectionIndicator_->setStyleSheet(QStringLiteral("border-radius: 5px; background: %1;")
                                            .arg((connected ? green : red).name()));
    const auto& status = daemon_.daemonStatus();
    versionLabel_->setVisible(connected && status);
    versionLabel_->setText(connected && status ? QStringLiteral("v") + status->version : QString());
}

void ClaudeMonitorHeader::refreshPressed()
{
    if (daemon_.isConnected())
        daemon_.refresh();
    else
        daemon_.connect();
}

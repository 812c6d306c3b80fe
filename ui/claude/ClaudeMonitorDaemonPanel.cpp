#include "ui/claude/ClaudeMonitorDaemonPanel.h"

#include "claude/DaemonClient.h"
#include "claude/DaemonLauncher.h"
#include "claude/SessionFigures.h"
#include "ui/claude/ClaudeMonitorParts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace ClaudeMonitorParts;

ClaudeMonitorDaemonPanel::ClaudeMonitorDaemonPanel(DaemonClient& daemon, QWidget* parent)
    : ClaudeMonitorCard(parent)
    , daemon_(daemon)
    , stack_(new QStackedWidget(this))
{
    cardLayout()->addWidget(stack_);
    stack_->addWidget(buildOffline());
    stack_->addWidget(buildOnline());

    // The session count follows the session events; the status only comes with each heartbeat.
    for (auto signal : {&DaemonClient::isConnectedChanged, &DaemonClient::daemonStatusChanged,
                        &DaemonClient::isDaemonStartingChanged, &DaemonClient::daemonStartErrorChanged,
                        &DaemonClient::sessionsChanged})
        connect(&daemon_, signal, this, &ClaudeMonitorDaemonPanel::refresh);
    refresh();
}

QWidget* ClaudeMonitorDaemonPanel::buildOffline()
{
    auto* offline = new QWidget(stack_);
    offline->setObjectName(QStringLiteral("daemonOffline"));
    auto* layout = new QVBoxLayout(offline);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(symbolLabel(QStringLiteral("cpu.fill"), 18, grey, offline));
    titleRow->addWidget(textLabel(QStringLiteral("DAEMON OFFLINE"), QStringLiteral("title"), offline));
    titleRow->addStretch();
    layout->addLayout(titleRow);
    offlineHint_ = textLabel(QString(), QStringLiteral("hint"), offline);
    offlineHint_->setObjectName(QStringLiteral("offlineHint"));
    layout->addWidget(offlineHint_);
    startError_ = textLabel(QString(), QStringLiteral("errorText"), offline);
    startError_->setObjectName(QStringLiteral("daemonStartError"));
    startError_->setWordWrap(true);
    startError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(startError_);
    auto* buttons = new QHBoxLayout;
    startButton_ = button(QStringLiteral("START DAEMON"), QStringLiteral("startDaemonButton"), QStringLiteral("play.fill"), offline);
    connect(startButton_, &QPushButton::clicked, this, [this] { daemon_.startDaemon(); });
    buttons->addWidget(startButton_);
    startProgress_ = new QProgressBar(offline);
    startProgress_->setObjectName(QStringLiteral("startProgress"));
    startProgress_->setRange(0, 0);
    startProgress_->setTextVisible(false);
    startProgress_->setFixedWidth(40);
    buttons->addWidget(startProgress_);
    auto* reconnect = button(QStringLiteral("RECONNECT"), QStringLiteral("reconnectButton"), QString(), offline);
    connect(reconnect, &QPushButton::clicked, this, [this] { daemon_.connect(); });
    buttons->addWidget(reconnect);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
    return offline;
}

QWidget* ClaudeMonitorDaemonPanel::buildOnline()
{
    auto* online = new QWidget(stack_);
    online->setObjectName(QStringLiteral("daemonOnline"));
    auto* layout = new QVBoxLayout(online);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(2);
    auto value = [&](int column, const QString& caption, const QString& name) {
        grid->addWidget(textLabel(caption, QStringLiteral("valueCaption"), online), 0, column);
        auto* label = textLabel(QString(), QStringLiteral("valueText"), online);
        label->setProperty("valueName", name);
        grid->addWidget(label, 1, column);
        return label;
    };
    statusValue_ = value(0, QStringLiteral("STATUS"), QStringLiteral("status"));
    uptimeValue_ = value(1, QStringLiteral("UPTIME"), QStringLiteral("uptime"));
    sessionsValue_ = value(2, QStringLiteral("SESSIONS"), QStringLiteral("sessions"));
    pidValue_ = value(3, QStringLiteral("PID"), QStringLiteral("pid"));
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    auto* stop = button(QStringLiteral("STOP DAEMON"), QStringLiteral("stopDaemonButton"), QStringLiteral("stop.fill"), online);
    connect(stop, &QPushButton::clicked, this, [this] { daemon_.stopDaemon(); });
    buttons->addWidget(stop);
    auto* restart = button(QStringLiteral("RESTART"), QStringLiteral("restartButton"), QStringLiteral("arrow.clockwise"), online);
    connect(restart, &QPushButton::clicked, this, [this] { daemon_.restartDaemon(); });
    buttons->addWidget(restart);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
    return online;
}

void ClaudeMonitorDaemonPanel::refresh()
{
    const bool connected = daemon_.isConnected();
    stack_->setCurrentIndex(connected ? 1 : 0);
    offlineHint_->setText(DaemonLauncher::isInstalled(daemon_.executablePath())
                              ? QStringLiteral("Daemon ist installiert aber nicht aktiv.")
                              : QStringLiteral("Binary nicht gefunden.\nBitte builden und installieren."));
    const auto& error = daemon_.daemonStartError();
    startError_->setVisible(error.has_value());
    startError_->setText(error.value_or(QString()));
    const bool starting = daemon_.isDaemonStarting();
    startButton_->setText(starting ? QStringLiteral("STARTING...") : QStringLiteral("START DAEMON"));
    startButton_->setEnabled(!starting);
    startProgress_->setVisible(starting);

    const auto& status = daemon_.daemonStatus();
    statusValue_->setText(status ? status->status.toUpper() : QStringLiteral("-"));
    uptimeValue_->setText(status ? SessionFigures::uptimeText(status->uptimeSeconds) : QStringLiteral("-"));
    sessionsValue_->setText(status ? QStringLiteral("%1/%2").arg(daemon_.activeSessions().size()).arg(status->maxSessions)
                                   : QStringLiteral("-"));
    pidValue_->setText(status ? QString::number(status->pid) : QStringLiteral("-"));
}

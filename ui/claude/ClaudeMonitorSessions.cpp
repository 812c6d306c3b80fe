#include "ui/claude/ClaudeMonitorSessions.h"

#include "claude/DaemonClient.h"
#include "claude/SessionFigures.h"
#include "claude/TerminalSessionController.h"
#include "platform/Clock.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"
#include "ui/claude/ClaudeLogFilter.h"
#include "ui/claude/ClaudeMonitorParts.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ClaudeMonitorParts;

namespace {

constexpr int kPromptChars = 30;

QString promptExcerpt(const QString& prompt)
{
    if (prompt.size() <= kPromptChars)
        return prompt;
    return prompt.left(kPromptChars) + QStringLiteral("...");
}

QColor statusColor(const QString& status)
{
    if (status == QLatin1String("running"))
        return green;
    if (status == QLatin1String("completed"))
        return blue;
    if (status == QLatin1String("failed"))
        return red;
    if (status == QLatin1String("stopped"))
        return orange;
    return grey;
}

QString folderDialog(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Wähle das Repo-Verzeichnis für die Claude Session"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Auswählen"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

ClaudeMonitorSessions::ClaudeMonitorSessions(DaemonClient& daemon, TerminalSessionController& terminal,
                                             ClaudeLogFilter& selection, Clock& clock, ChooseDirectory chooseDirectory,
                                             QWidget* parent)
    : ClaudeMonitorCard(parent)
    , daemon_(daemon)
    , terminal_(terminal)
    , selection_(selection)
    , clock_(clock)
    , chooseDirectory_(chooseDirectory ? std::move(chooseDirectory) : folderDialog)
    , newSessionButton_(new QToolButton(this))
{
    auto* header = new QHBoxLayout;
    header->addWidget(textLabel(QStringLiteral("SESSIONS"), QStringLiteral("sectionTitle"), this));
    header->addStretch();
    newSessionButton_->setObjectName(QStringLiteral("newSessionButton"));
    newSessionButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newSessionButton_->setIconSize(QSize(12, 12));
    newSessionButton_->setCursor(Qt::PointingHandCursor);
    connect(newSessionButton_, &QToolButton::clicked, this, &ClaudeMonitorSessions::toggleStartSession);
    header->addWidget(newSessionButton_);
    cardLayout()->addLayout(header);
    cardLayout()->addWidget(buildNewSessionForm());

    auto* list = new QWidget(this);
    list->setObjectName(QStringLiteral("sessionList"));
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(4);
    cardLayout()->addWidget(list);

    // Twice: the form starts closed with the button's texts and icon set.
    toggleStartSession();
    toggleStartSession();

    connect(&daemon_, &DaemonClient::sessionsChanged, this, &ClaudeMonitorSessions::refresh);
    connect(&selection_, &ClaudeLogFilter::selectedSessionIdChanged, this, &ClaudeMonitorSessions::refresh);
    refresh();
}

QWidget* ClaudeMonitorSessions::buildNewSessionForm()
{
    newSessionForm_ = new QWidget(this);
    newSessionForm_->setObjectName(QStringLiteral("newSessionForm"));
    auto* form = new QVBoxLayout(newSessionForm_);
    form->setContentsMargins(0, 0, 0, 0);
    auto* explanation = textLabel(
        QStringLiteral("Öffnet ein Terminalfenster mit Claude Code in einer tmux-Sitzung. Du kannst per Tastatur oder Mikrofon interagieren."),
        QStringLiteral("hint"), newSessionForm_);
    explanation->setWordWrap(true);
    form->addWidget(explanation);
    form->addWidget(textLabel(QStringLiteral("REPO PFAD"), QStringLiteral("valueCaption"), newSessionForm_));
    auto* pathRow = new QHBoxLayout;
    repoPathField_ = new QLineEdit(newSessionForm_);
    repoPathField_->setObjectName(QStringLiteral("repoPathField"));
    repoPathField_->setPlaceholderText(QStringLiteral("/pfad/zum/repo"));
    connect(repoPathField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        newSessionRepoPath_ = text;
        if (!text.isEmpty())
            folderHint_->hide();
    });
    pathRow->addWidget(repoPathField_, 1);
    auto* folder = new QToolButton(newSessionForm_);
    folder->setObjectName(QStringLiteral("chooseFolderButton"));
    folder->setIcon(SymbolIcons::icon(QStringLiteral("folder")));
    folder->setCursor(Qt::PointingHandCursor);
    connect(folder, &QToolButton::clicked, this, &ClaudeMonitorSessions::chooseFolder);
    pathRow->addWidget(folder);
    form->addLayout(pathRow);
    folderHint_ = textLabel(QStringLiteral("Kein Ordner gewählt – gib den Repo-Pfad ein oder wähle einen Ordner."),
                            QStringLiteral("hint"), newSessionForm_);
    folderHint_->setObjectName(QStringLiteral("folderHint"));
    folderHint_->setWordWrap(true);
    folderHint_->hide();
    form->addWidget(folderHint_);
    auto* open = button(QStringLiteral("TERMINAL ÖFFNEN"), QStringLiteral("openTerminalButton"),
                        QStringLiteral("terminal.fill"), newSessionForm_);
    connect(open, &QPushButton::clicked, this, &ClaudeMonitorSessions::openTerminalPressed);
    form->addWidget(open, 0, Qt::AlignLeft);
    return newSessionForm_;
}

void ClaudeMonitorSessions::toggleStartSession()
{
    showStartSession_ = !showStartSession_;
    newSessionForm_->setVisible(showStartSession_);
    newSessionButton_->setText(showStartSession_ ? QStringLiteral("ABBRECHEN") : QStringLiteral("NEUE SESSION"));
    newSessionButton_->setIcon(showStartSession_ ? QIcon() : SymbolIcons::icon(QStringLiteral("plus")));
}

void ClaudeMonitorSessions::chooseFolder()
{
    const QString path = chooseDirectory_(this);
    if (!path.isEmpty())
        repoPathField_->setText(path);
}

void ClaudeMonitorSessions::openTerminalPressed()
{
    // Without a folder the button asks for one rather than doing nothing.
    if (newSessionRepoPath_.isEmpty())
        chooseFolder();
    if (newSessionRepoPath_.isEmpty()) {
        folderHint_->show();
        return;
    }
    terminal_.startTerminalSession(newSessionRepoPath_);
    if (showStartSession_)
        toggleStartSession();
}

void ClaudeMonitorSessions::refresh()
{
    if (!window()->isVisible())
        return;  // the window refreshes everything when it is shown
    clearLayout(rows_);
    const QList<ClaudeSessionInfo>& sessions = daemon_.sessions();
    if (sessions.isEmpty()) {
        auto* none = textLabel(QStringLiteral("KEINE AKTIVEN SESSIONS"), QStringLiteral("hint"), this);
        none->setObjectName(QStringLiteral("noSessions"));
        rows_->addWidget(none);
        rows_->addWidget(textLabel(QStringLiteral("Starte eine neue Session mit dem + Button"), QStringLiteral("hint"), this));
        return;
    }
    const QDateTime now = clock_.now();
    for (const ClaudeSessionInfo& session : sessions) {
        auto* row = new QPushButton(this);
        row->setObjectName(QStringLiteral("sessionRow"));
        row->setProperty("sessionId", session.id);
        row->setProperty("selected", selection_.selectedSessionId() == session.id);
        row->setCursor(Qt::PointingHandCursor);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(8, 6, 8, 6);
        auto* marker = new QLabel(row);
        marker->setFixedSize(8, 8);
        marker->setStyleSheet(QStringLiteral("border-radius: 4px; background: %1;").arg(statusColor(session.status).name()));
        rowLayout->addWidget(marker, 0, Qt::AlignTop);
        QStringList tools;
        const auto sorted = SessionFigures::sortedTools(session);
        for (qsizetype i = 0; i < std::min<qsizetype>(3, sorted.size()); ++i)
            tools.append(QStringLiteral("%1(%2)").arg(sorted[i].first).arg(sorted[i].second));
        auto* text = textLabel(QString(), QStringLiteral("sessionText"), row);
        text->setTextFormat(Qt::RichText);
        text->setText(QStringLiteral("<b>%1</b> %2<br>%3 %4 %5")
                          .arg(lastComponent(session.repoPath).toHtmlEscaped(),
                               colored(QStringLiteral("— \"") + promptExcerpt(session.prompt) + QLatin1Char('"'), dim),
                               colored(session.status.toUpper(), statusColor(session.status)),
                               colored(SessionFigures::elapsedText(session, now), dim),
                               colored(tools.join(QLatin1Char(' ')), QColor(Theme::cyan))));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(text, 1);
        if (session.isRunning()) {
            auto* stop = button(QStringLiteral("STOP"), QStringLiteral("stopSessionButton"), QString(), row);
            const QString id = session.id;
            connect(stop, &QPushButton::clicked, this,
                    [this, id] { daemon_.stopSession(id); });
            rowLayout->addWidget(stop, 0, Qt::AlignVCenter);
        }
        row->setMinimumHeight(rowLayout->sizeHint().height());
        const QString id = session.id;
        connect(row, &QPushButton::clicked, this, [this, id] {
            selection_.setSelectedSessionId(selection_.selectedSessionId() == id ? std::nullopt : std::optional<QString>(id));
        });
        rows_->addWidget(row);
    }
}

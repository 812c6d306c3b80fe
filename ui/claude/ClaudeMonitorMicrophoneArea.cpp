#include "ui/claude/ClaudeMonitorMicrophoneArea.h"

#include "claude/ClaudeConversation.h"
#include "claude/SpeechRecognitionEngine.h"
#include "claude/TerminalSessionController.h"
#include "claude/VoiceInputController.h"
#include "ui/SymbolIcons.h"
#include "ui/claude/ClaudeMonitorParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

using namespace ClaudeMonitorParts;

ClaudeMonitorMicrophoneArea::ClaudeMonitorMicrophoneArea(ClaudeConversation& conversation, TerminalSessionController& terminal,
                                                         VoiceInputController& voice, QWidget* parent)
    : QWidget(parent)
    , conversation_(conversation)
    , terminal_(terminal)
    , voice_(voice)
    , speech_(voice.speechEngine())
{
    // The same spacing as the card it sits in, as if its rows were the card's own.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    recognizedText_ = textLabel(QString(), QStringLiteral("recognizedText"), this);
    recognizedText_->setWordWrap(true);
    layout->addWidget(recognizedText_);
    auto* micRow = new QHBoxLayout;
    micButton_ = button(QString(), QStringLiteral("micButton"), QString(), this);
    micButton_->setIconSize(QSize(14, 14));
    connect(micButton_, &QPushButton::clicked, this, &ClaudeMonitorMicrophoneArea::microphonePressed);
    micRow->addWidget(micButton_);
    micHint_ = textLabel(QStringLiteral("Starte erst eine Terminal Session"), QStringLiteral("hint"), this);
    micHint_->setObjectName(QStringLiteral("micHint"));
    micRow->addWidget(micHint_);
    micRow->addStretch();
    layout->addLayout(micRow);

    statusLine_ = new QWidget(this);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusLine_->setAttribute(Qt::WA_StyledBackground);
    auto* statusRow = new QHBoxLayout(statusLine_);
    statusRow->setContentsMargins(8, 6, 8, 6);
    statusIcon_ = new QLabel(statusLine_);
    statusIcon_->setFixedSize(14, 14);
    statusRow->addWidget(statusIcon_, 0, Qt::AlignTop);
    statusProgress_ = new QProgressBar(statusLine_);
    statusProgress_->setRange(0, 0);
    statusProgress_->setTextVisible(false);
    statusProgress_->setFixedWidth(30);
    statusRow->addWidget(statusProgress_, 0, Qt::AlignTop);
    statusText_ = textLabel(QString(), QStringLiteral("statusText"), statusLine_);
    statusText_->setWordWrap(true);
    statusRow->addWidget(statusText_, 1);
    layout->addWidget(statusLine_);

    optionButtons_ = new QWidget(this);
    optionButtons_->setObjectName(QStringLiteral("optionButtons"));
    auto* optionsLayout = new QHBoxLayout(optionButtons_);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(optionButtons_);

    connect(&terminal_, &TerminalSessionController::terminalSessionActiveChanged, this,
            &ClaudeMonitorMicrophoneArea::refreshMicrophone);
    connect(&conversation_, &ClaudeConversation::conversationStateChanged, this, &ClaudeMonitorMicrophoneArea::refreshStatusLine);
    connect(&speech_, &SpeechRecognitionEngine::isListeningChanged, this, &ClaudeMonitorMicrophoneArea::refreshMicrophone);
    connect(&speech_, &SpeechRecognitionEngine::recognizedTextChanged, this, &ClaudeMonitorMicrophoneArea::refreshMicrophone);
    refresh();
}

void ClaudeMonitorMicrophoneArea::refresh()
{
    refreshMicrophone();
    refreshStatusLine();
}

void ClaudeMonitorMicrophoneArea::refreshMicrophone()
{
    const bool listening = speech_.isListening();
    const QString text = speech_.recognizedText();
    recognizedText_->setVisible(listening && !text.isEmpty());
    recognizedText_->setText(text);
    micButton_->setText(listening ? QStringLiteral("HOERT ZU...") : QStringLiteral("MIKROFON"));
    micButton_->setIcon(SymbolIcons::icon(listening ? QStringLiteral("mic.fill") : QStringLiteral("mic.slash.fill")));
    micButton_->setProperty("listening", listening);
    micButton_->style()->unpolish(micButton_);
    micButton_->style()->polish(micButton_);
    micHint_->setVisible(!terminal_.terminalSessionActive() && !listening);
}

void ClaudeMonitorMicrophoneArea::microphonePressed()
{
    if (speech_.isListening())
        speech_.finish();
    else
        speech_.startListening();
}

void ClaudeMonitorMicrophoneArea::refreshStatusLine()
{
    const AppConversationState& state = conversation_.conversationState();
    using Kind = AppConversationState::Kind;
    statusLine_->setVisible(state.kind != Kind::idle);
    statusProgress_->setVisible(state.kind == Kind::processing);
    statusIcon_->setVisible(state.kind != Kind::processing);
    QString symbol;
    QString text;
    QString tint = QStringLiteral("transparent");
    QColor color = dim;
    switch (state.kind) {
    case Kind::waitingForInput:
        symbol = QStringLiteral("questionmark.circle.fill");
        text = state.question;
        tint = QStringLiteral("rgba(255,159,10,40)");
        color = orange;
        break;
    case Kind::completed:
        symbol = QStringLiteral("checkmark.circle.fill");
        text = state.summary;
        tint = QStringLiteral("rgba(52,199,89,40)");
        color = green;
        break;
    case Kind::error:
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        text = QStringLiteral("Fehler: ") + state.message;
        tint = QStringLiteral("rgba(255,69,58,45)");
        color = red;
        break;
    case Kind::processing:
        text = QStringLiteral("Verarbeitet...");
        break;
    case Kind::idle:
        break;
    }
    statusLine_->setProperty("state", int(state.kind));
    statusLine_->setStyleSheet(QStringLiteral("#statusLine { background: %1; border-radius: 6px; }").arg(tint));
    if (!symbol.isEmpty())
        statusIcon_->setPixmap(SymbolIcons::pixmap(symbol, 14, color));
    // At most three lines.
    const QFontMetrics metrics(statusText_->font());
    statusText_->setMaximumHeight(metrics.lineSpacing() * 3 + 2);
    statusText_->setText(text);

    QLayout* options = optionButtons_->layout();
    clearLayout(options);
    const bool showOptions = state.kind == Kind::waitingForInput && !state.options.isEmpty();
    optionButtons_->setVisible(showOptions);
    if (showOptions) {
        for (const QString& option : state.options) {
            // "&&": a single "&" would mark a shortcut letter and vanish from the label.
            auto* b = button(QString(option).replace(QLatin1Char('&'), QStringLiteral("&&")), QStringLiteral("optionButton"),
                             QString(), optionButtons_);
            connect(b, &QPushButton::clicked, this, [this, option] { voice_.sendVoiceInput(option); });
            options->addWidget(b);
        }
        static_cast<QHBoxLayout*>(options)->addStretch();
    }
}

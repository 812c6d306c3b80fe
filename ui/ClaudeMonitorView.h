#pragma once

#include "wakeword/SpeechRecognitionEngine.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ClaudeSessionManager;
class ClaudeVoiceOperations;
class Clock;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class SpeechRecognizerFactory;
class Timer;
class ToggleSwitch;

// The Claude window's content: header, daemon panel, voice control with the
// microphone and Claude's question, the conversation, the sessions with the
// new-session form, the daemon log, the tool usage of one session and the
// footer. Everything shown lives in the manager; the view keeps only its own
// display switches and starts spoken input with a speech engine of its own.
class ClaudeMonitorView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        ClaudeSessionManager& manager;
        ClaudeVoiceOperations& voice;
        SpeechRecognizerFactory& recognizers;
        SpeechRecognitionEngine::AudioInputFactory createAudioInput;
        Clock& clock;
        // The chosen folder, or empty when the user cancelled; unset: a folder dialog.
        std::function<QString(QWidget* parent)> chooseDirectory;
    };

    static constexpr int kPromptChars = 30;

    explicit ClaudeMonitorView(Services services, QWidget* parent = nullptr);
    ~ClaudeMonitorView() override;

    SpeechRecognitionEngine& speechEngine() { return *speechEngine_; }
    bool autoScroll() const { return autoScroll_; }
    bool showConversation() const { return showConversation_; }
    bool showStartSession() const { return showStartSession_; }
    QString newSessionRepoPath() const { return newSessionRepoPath_; }

    static QString folderDialogMessage();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildDaemonPanel();
    QWidget* buildVoicePanel();
    QWidget* buildConversation();
    QWidget* buildSessions();
    QWidget* buildLogs();
    QWidget* buildToolUsage();
    QWidget* buildFooter();

    void refresh();
    void refreshHeader();
    void refreshDaemonPanel();
    void refreshVoice();
    void refreshMicrophone();
    void refreshStatusLine();
    void refreshConversation();
    void refreshSessions();
    void refreshLogs();
    void refreshToolUsage();
    void refreshFooter();

    void refreshButtonPressed();
    void toggleStartSession();
    void openTerminalPressed();
    void chooseFolder();
    void microphonePressed();
    void scrollToBottom(QScrollArea* area);

    ClaudeSessionManager& manager_;
    ClaudeVoiceOperations& voice_;
    Clock& clock_;
    std::function<QString(QWidget*)> chooseDirectory_;
    std::unique_ptr<SpeechRecognitionEngine> speechEngine_;
    std::unique_ptr<Timer> elapsedTimer_;

    bool autoScroll_ = true;
    bool showConversation_ = true;
    bool showStartSession_ = false;
    QString newSessionRepoPath_;

    QLabel* connectionIndicator_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QStackedWidget* daemonStack_ = nullptr;
    QLabel* offlineHint_ = nullptr;
    QLabel* startError_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QProgressBar* startProgress_ = nullptr;
    QLabel* statusValue_ = nullptr;
    QLabel* uptimeValue_ = nullptr;
    QLabel* sessionsValue_ = nullptr;
    QLabel* pidValue_ = nullptr;
    QPushButton* ttsButton_ = nullptr;
    QLabel* ttsIcon_ = nullptr;
    QLabel* ttsState_ = nullptr;
    QComboBox* devicePicker_ = nullptr;
    QWidget* terminalBox_ = nullptr;
    QLabel* terminalLabel_ = nullptr;
    ToggleSwitch* backChannelSwitch_ = nullptr;
    QLabel* recognizedText_ = nullptr;
    QPushButton* micButton_ = nullptr;
    QLabel* micHint_ = nullptr;
    QWidget* statusLine_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QProgressBar* statusProgress_ = nullptr;
    QLabel* statusText_ = nullptr;
    QWidget* optionButtons_ = nullptr;
    QWidget* conversationBlock_ = nullptr;
    QScrollArea* conversationArea_ = nullptr;
    QVBoxLayout* conversationRows_ = nullptr;
    qsizetype shownEntryCount_ = -1;
    QToolButton* newSessionButton_ = nullptr;
    QWidget* newSessionForm_ = nullptr;
    QLineEdit* repoPathField_ = nullptr;
    QVBoxLayout* sessionRows_ = nullptr;
    QList<QPushButton*> logFilterButtons_;
    QScrollArea* logArea_ = nullptr;
    QVBoxLayout* logRows_ = nullptr;
    qsizetype shownLogCount_ = -1;
    QWidget* toolUsage_ = nullptr;
    QLabel* toolCalls_ = nullptr;
    QLabel* toolElapsed_ = nullptr;
    QVBoxLayout* toolRows_ = nullptr;
    QLabel* footerCounts_ = nullptr;
};

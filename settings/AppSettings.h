#pragma once

#include "common/ChangeNotify.h"
#include "settings/Enumerations.h"
#include "settings/QuickAction.h"
#include "settings/WakePhrase.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// Every user preference, loaded once from the settings store and published
// for the windows to bind to. Setting a field changes memory only; the windows
// write the keys they change (write()) and the save... operations persist groups.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(Settings::TranscriptionLanguage selectedLanguage READ selectedLanguage WRITE setSelectedLanguage NOTIFY selectedLanguageChanged)
    Q_PROPERTY(Settings::TranscriptionMode selectedMode READ selectedMode WRITE setSelectedMode NOTIFY selectedModeChanged)
    Q_PROPERTY(Settings::TranscriptionMode defaultMode READ defaultMode WRITE setDefaultMode NOTIFY defaultModeChanged)
    Q_PROPERTY(bool preserveDialect READ preserveDialect WRITE setPreserveDialect NOTIFY preserveDialectChanged)
    Q_PROPERTY(bool autoImproveEnabled READ autoImproveEnabled WRITE setAutoImproveEnabled NOTIFY autoImproveEnabledChanged)
    Q_PROPERTY(Settings::TextImprovementType autoImproveType READ autoImproveType WRITE setAutoImproveType NOTIFY autoImproveTypeChanged)
    Q_PROPERTY(double windowTransparency READ windowTransparency WRITE setWindowTransparency NOTIFY windowTransparencyChanged)
    Q_PROPERTY(QuickActionList quickActions READ quickActions WRITE setQuickActions NOTIFY quickActionsChanged)
    Q_PROPERTY(bool voiceControlEnabled READ voiceControlEnabled WRITE setVoiceControlEnabled NOTIFY voiceControlEnabledChanged)
    Q_PROPERTY(QString ttsOutputSink READ ttsOutputSink WRITE setTtsOutputSink NOTIFY ttsOutputSinkChanged)
    Q_PROPERTY(QString ttsLanguage READ ttsLanguage WRITE setTtsLanguage NOTIFY ttsLanguageChanged)
    Q_PROPERTY(quint16 httpServerPort READ httpServerPort WRITE setHttpServerPort NOTIFY httpServerPortChanged)
    Q_PROPERTY(bool localNetworkEnabled READ localNetworkEnabled WRITE setLocalNetworkEnabled NOTIFY localNetworkEnabledChanged)
    Q_PROPERTY(bool micInputEnabled READ micInputEnabled WRITE setMicInputEnabled NOTIFY micInputEnabledChanged)
    Q_PROPERTY(bool terminalBackChannelEnabled READ terminalBackChannelEnabled WRITE setTerminalBackChannelEnabled NOTIFY terminalBackChannelEnabledChanged)
    Q_PROPERTY(bool wakeWordEnabled READ wakeWordEnabled WRITE setWakeWordEnabled NOTIFY wakeWordEnabledChanged)
    Q_PROPERTY(QString wakeWord READ wakeWord WRITE setWakeWord NOTIFY wakeWordChanged)
    Q_PROPERTY(double wakeWordIdleTimeoutMinutes READ wakeWordIdleTimeoutMinutes WRITE setWakeWordIdleTimeoutMinutes NOTIFY wakeWordIdleTimeoutMinutesChanged)
    Q_PROPERTY(bool wakeWordPauseOnLock READ wakeWordPauseOnLock WRITE setWakeWordPauseOnLock NOTIFY wakeWordPauseOnLockChanged)
    Q_PROPERTY(bool autoStopOnSilence READ autoStopOnSilence WRITE setAutoStopOnSilence NOTIFY autoStopOnSilenceChanged)
    Q_PROPERTY(double silenceTimeoutSeconds READ silenceTimeoutSeconds WRITE setSilenceTimeoutSeconds NOTIFY silenceTimeoutSecondsChanged)
    Q_PROPERTY(bool translateModeEnabled READ translateModeEnabled WRITE setTranslateModeEnabled NOTIFY translateModeEnabledChanged)
    Q_PROPERTY(Settings::TranslateSourceLanguage translateSourceLanguage READ translateSourceLanguage WRITE setTranslateSourceLanguage NOTIFY translateSourceLanguageChanged)
    Q_PROPERTY(Settings::TranslateTargetLanguage translateTargetLanguage READ translateTargetLanguage WRITE setTranslateTargetLanguage NOTIFY translateTargetLanguageChanged)
    Q_PROPERTY(QString openAIBaseURL READ openAIBaseURL CONSTANT)
    Q_PROPERTY(bool autoPasteEnabled READ autoPasteEnabled WRITE setAutoPasteEnabled NOTIFY autoPasteEnabledChanged)
    Q_PROPERTY(bool restoreClipboardAfterPaste READ restoreClipboardAfterPaste WRITE setRestoreClipboardAfterPaste NOTIFY restoreClipboardAfterPasteChanged)
    Q_PROPERTY(bool skipSilentRecordings READ skipSilentRecordings WRITE setSkipSilentRecordings NOTIFY skipSilentRecordingsChanged)

public:
    // Loads every field from the given store, runs the silence migration and
    // prints the load report.
    explicit AppSettings(std::unique_ptr<QSettings> store, QObject* parent = nullptr);
    ~AppSettings() override;

    // The application's one instance over ~/.config/Parlovox/Parlovox.conf, made on first use.
    static AppSettings& shared();

    TranscriptionLanguage selectedLanguage() const { return selectedLanguage_; }
    TranscriptionMode selectedMode() const { return selectedMode_; }
    TranscriptionMode defaultMode() const { return defaultMode_; }
    bool preserveDialect() const { return preserveDialect_; }
    bool autoImproveEnabled() const { return autoImproveEnabled_; }
    TextImprovementType autoImproveType() const { return autoImproveType_; }
    double windowTransparency() const { return windowTransparency_; }
    QuickActionList quickActions() const { return quickActions_; }
    bool voiceControlEnabled() const { return voiceControlEnabled_; }
    // The sound server sink spoken replies play on (stored as "ttsAirPlayDevice"); null when none was chosen.
    QString ttsOutputSink() const { return ttsOutputSink_; }
    QString ttsLanguage() const { return ttsLanguage_; }
    quint16 httpServerPort() const { return httpServerPort_; }
    bool localNetworkEnabled() const { return localNetworkEnabled_; }
    bool micInputEnabled() const { return micInputEnabled_; }
    bool terminalBackChannelEnabled() const { return terminalBackChannelEnabled_; }
    bool wakeWordEnabled() const { return wakeWordEnabled_; }
    QString wakeWord() const { return wakeWord_; }
    double wakeWordIdleTimeoutMinutes() const { return wakeWordIdleTimeoutMinutes_; }
    bool wakeWordPauseOnLock() const { return wakeWordPauseOnLock_; }
    bool autoStopOnSilence() const { return autoStopOnSilence_; }
    double silenceTimeoutSeconds() const { return silenceTimeoutSeconds_; }
    bool translateModeEnabled() const { return translateModeEnabled_; }
    TranslateSourceLanguage translateSourceLanguage() const { return translateSourceLanguage_; }
    TranslateTargetLanguage translateTargetLanguage() const { return translateTargetLanguage_; }
    // Where the OpenAI services are reached; tests point it at local fakes.
    QString openAIBaseURL() const { return openAIBaseURL_; }
    // A dictated text is pasted into the window that had the focus when the recording started.
    bool autoPasteEnabled() const { return autoPasteEnabled_; }
    // What the clipboard held before is put back shortly after such a paste.
    bool restoreClipboardAfterPaste() const { return restoreClipboardAfterPaste_; }
    // A recording in which no speech was heard is not sent anywhere.
    bool skipSilentRecordings() const { return skipSilentRecordings_; }

    void setSelectedLanguage(TranscriptionLanguage v) { changeAndNotify(this, selectedLanguage_, v, &AppSettings::selectedLanguageChanged); }
    void setSelectedMode(TranscriptionMode v) { changeAndNotify(this, selectedMode_, v, &AppSettings::selectedModeChanged); }
    void setDefaultMode(TranscriptionMode v) { changeAndNotify(this, defaultMode_, v, &AppSettings::defaultModeChanged); }
    void setPreserveDialect(bool v) { changeAndNotify(this, preserveDialect_, v, &AppSettings::preserveDialectChanged); }
    void setAutoImproveEnabled(bool v) { changeAndNotify(this, autoImproveEnabled_, v, &AppSettings::autoImproveEnabledChanged); }
    void setAutoImproveType(TextImprovementType v) { changeAndNotify(this, autoImproveType_, v, &AppSettings::autoImproveTypeChanged); }
    void setWindowTransparency(double v) { changeAndNotify(this, windowTransparency_, v, &AppSettings::windowTransparencyChanged); }
    void setQuickActions(const QuickActionList& v) { changeAndNotify(this, quickActions_, v, &AppSettings::quickActionsChanged); }
    void setVoiceControlEnabled(bool v) { changeAndNotify(this, voiceControlEnabled_, v, &AppSettings::voiceControlEnabledChanged); }
    void setTtsOutputSink(const QString& v) { changeAndNotify(this, ttsOutputSink_, v, &AppSettings::ttsOutputSinkChanged); }
    void setTtsLanguage(const QString& v) { changeAndNotify(this, ttsLanguage_, v, &AppSettings::ttsLanguageChanged); }
    void setHttpServerPort(quint16 v) { changeAndNotify(this, httpServerPort_, v, &AppSettings::httpServerPortChanged); }
    void setLocalNetworkEnabled(bool v) { changeAndNotify(this, localNetworkEnabled_, v, &AppSettings::localNetworkEnabledChanged); }
    void setMicInputEnabled(bool v) { changeAndNotify(this, micInputEnabled_, v, &AppSettings::micInputEnabledChanged); }
    void setTerminalBackChannelEnabled(bool v) { changeAndNotify(this, terminalBackChannelEnabled_, v, &AppSettings::terminalBackChannelEnabledChanged); }
    void setWakeWordEnabled(bool v) { changeAndNotify(this, wakeWordEnabled_, v, &AppSettings::wakeWordEnabledChanged); }
    void setWakeWord(const QString& v) { changeAndNotify(this, wakeWord_, v, &AppSettings::wakeWordChanged); }
    void setWakeWordIdleTimeoutMinutes(double v) { changeAndNotify(this, wakeWordIdleTimeoutMinutes_, v, &AppSettings::wakeWordIdleTimeoutMinutesChanged); }
    void setWakeWordPauseOnLock(bool v) { changeAndNotify(this, wakeWordPauseOnLock_, v, &AppSettings::wakeWordPauseOnLockChanged); }
    void setAutoStopOnSilence(bool v) { changeAndNotify(this, autoStopOnSilence_, v, &AppSettings::autoStopOnSilenceChanged); }
    void setSilenceTimeoutSeconds(double v) { changeAndNotify(this, silenceTimeoutSeconds_, v, &AppSettings::silenceTimeoutSecondsChanged); }
    void setTranslateModeEnabled(bool v) { changeAndNotify(this, translateModeEnabled_, v, &AppSettings::translateModeEnabledChanged); }
    void setTranslateSourceLanguage(TranslateSourceLanguage v) { changeAndNotify(this, translateSourceLanguage_, v, &AppSettings::translateSourceLanguageChanged); }
    void setTranslateTargetLanguage(TranslateTargetLanguage v) { changeAndNotify(this, translateTargetLanguage_, v, &AppSettings::translateTargetLanguageChanged); }
    void setAutoPasteEnabled(bool v) { changeAndNotify(this, autoPasteEnabled_, v, &AppSettings::autoPasteEnabledChanged); }
    void setRestoreClipboardAfterPaste(bool v) { changeAndNotify(this, restoreClipboardAfterPaste_, v, &AppSettings::restoreClipboardAfterPasteChanged); }
    void setSkipSilentRecordings(bool v) { changeAndNotify(this, skipSilentRecordings_, v, &AppSettings::skipSilentRecordingsChanged); }

    void saveWakeWordSettings();
    void saveTranslateSettings();
    void saveQuickActions();

    // Direct access to the store for keys that the windows write themselves
    // and for keys outside the published fields ("selectedMicrophoneID").
    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    void write(const QString& key, const QVariant& value);
    void remove(const QString& key);
    QSettings& store() { return *store_; }

    QString loadReport() const;
    // True once per user: the first start without an API key opens the settings window.
    bool claimFirstRunSettings();

signals:
    void selectedLanguageChanged();
    void selectedModeChanged();
    void defaultModeChanged();
    void preserveDialectChanged();
    void autoImproveEnabledChanged();
    void autoImproveTypeChanged();
    void windowTransparencyChanged();
    void quickActionsChanged();
    void voiceControlEnabledChanged();
    void ttsOutputSinkChanged();
    void ttsLanguageChanged();
    void httpServerPortChanged();
    void localNetworkEnabledChanged();
    void micInputEnabledChanged();
    void terminalBackChannelEnabledChanged();
    void wakeWordEnabledChanged();
    void wakeWordChanged();
    void wakeWordIdleTimeoutMinutesChanged();
    void wakeWordPauseOnLockChanged();
    void autoStopOnSilenceChanged();
    void silenceTimeoutSecondsChanged();
    void translateModeEnabledChanged();
    void translateSourceLanguageChanged();
    void translateTargetLanguageChanged();
    void autoPasteEnabledChanged();
    void restoreClipboardAfterPasteChanged();
    void skipSilentRecordingsChanged();

private:
    void load();
    bool readBool(const QString& key, bool whenAbsent) const;
    void migrateSilenceTimeout();

    std::unique_ptr<QSettings> store_;

    TranscriptionLanguage selectedLanguage_ = TranscriptionLanguage::swissGerman;
    TranscriptionMode selectedMode_ = TranscriptionMode::communication;
    TranscriptionMode defaultMode_ = TranscriptionMode::communication;
    bool preserveDialect_ = true;
    bool autoImproveEnabled_ = false;
    TextImprovementType autoImproveType_ = TextImprovementType::spellcheck;
    double windowTransparency_ = 0.85;
    QuickActionList quickActions_;
    bool voiceControlEnabled_ = false;
    QString ttsOutputSink_;
    QString ttsLanguage_ = "de-DE";
    quint16 httpServerPort_ = 8420;
    bool localNetworkEnabled_ = false;
    bool micInputEnabled_ = false;
    bool terminalBackChannelEnabled_ = true;
    bool wakeWordEnabled_ = false;
    QString wakeWord_ = WakePhrase::defaultPhrase;
    double wakeWordIdleTimeoutMinutes_ = 5.0;
    bool wakeWordPauseOnLock_ = true;
    bool autoStopOnSilence_ = true;
    double silenceTimeoutSeconds_ = 3.0;
    bool translateModeEnabled_ = false;
    TranslateSourceLanguage translateSourceLanguage_ = TranslateSourceLanguage::autoDetect;
    TranslateTargetLanguage translateTargetLanguage_ = TranslateTargetLanguage::english;
    QString openAIBaseURL_ = "https://api.openai.com";
    bool autoPasteEnabled_ = false;
    bool restoreClipboardAfterPaste_ = false;
    bool skipSilentRecordings_ = true;
};

#pragma once

#include "settings/AutostartManager.h"

#include <QWidget>

class AppSettings;
class ApiKeyStore;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTimer;
class ToggleSwitch;

// The settings window's content: API key, language, default mode, shortcuts,
// transparency, how-to, translation, paste, recording and start at login. Every change is written at once and
// the controls follow the settings store live.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(AppSettings& settings, ApiKeyStore& apiKeys, QWidget* parent = nullptr);
    ~SettingsView() override;

    // Writes a key still being typed (the key store is written shortly after typing stops).
    void flushApiKey();

    static constexpr const char* kApiKeyPage = "https://platform.openai.com/api-keys";

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildContent();
    QWidget* buildApiKeySection();
    QWidget* buildLanguageSection();
    QWidget* buildDefaultModeSection();
    QWidget* buildShortcutSection();
    QWidget* buildAppearanceSection();
    QWidget* buildHowToSection();
    QWidget* buildTranslateSection();
    QWidget* buildPasteSection();
    QWidget* buildRecordingSection();
    QWidget* buildStartAtLoginSection();
    // The switch shows whether the autostart entry exists (it may change outside this window).
    void refreshStartAtLogin();
    void refresh();

    AppSettings& settings_;
    ApiKeyStore& apiKeys_;

    QLineEdit* apiKeyField_ = nullptr;
    QTimer* apiKeyDebounce_ = nullptr;
    QButtonGroup* languageGroup_ = nullptr;
    QWidget* dialectRow_ = nullptr;
    QCheckBox* dialectCheck_ = nullptr;
    QButtonGroup* modeGroup_ = nullptr;
    QLabel* transparencyValue_ = nullptr;
    QSlider* transparencySlider_ = nullptr;
    QCheckBox* translateCheck_ = nullptr;
    QWidget* translatePickers_ = nullptr;
    QComboBox* sourcePicker_ = nullptr;
    QComboBox* targetPicker_ = nullptr;
    QCheckBox* autoPasteCheck_ = nullptr;
    QCheckBox* restoreClipboardCheck_ = nullptr;
    QCheckBox* skipSilentCheck_ = nullptr;
    AutostartManager autostart_ = AutostartManager::forThisProgram();
    ToggleSwitch* startAtLoginSwitch_ = nullptr;
    QLabel* startAtLoginError_ = nullptr;
};

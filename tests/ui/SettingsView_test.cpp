#include "settings/ApiKeyStore.h"
#include "tests/support/SecretNeverLogged.h"
#include "ui/Theme.h"
#include "tests/support/TableTests.h"
#include "tests/support/FindNamed.h"
#include "tests/support/InMemorySecretStore.h"
#include "tests/support/TempSettings.h"
#include "tests/support/SettleWidget.h"
#include "ui/SettingsView.h"
#include "ui/ToggleSwitch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

class SettingsViewTest : public ::testing::Test, protected SecretNeverLogged {
public:
    void TearDown() override { expectNoSecretLogged(); }

    void SetUp() override
    {
        Theme::applyToApplication();
        settings = temp.load();
        apiKeys = std::make_unique<ApiKeyStore>(*settings, secrets);
        apiKeys->migrate();
        view = std::make_unique<SettingsView>(*settings, *apiKeys);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    template <typename T>
    T* find(const char* name)
    {
        return findNamed<T>(view.get(), name);
    }

    TempSettings temp;
    InMemorySecretStore secrets;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ApiKeyStore> apiKeys;
    std::unique_ptr<SettingsView> view;
};

struct ControlCase {
    const char* name;
    std::function<void(SettingsViewTest&)> act;
    const char* key;
    QVariant stored;
};

TEST_F(SettingsViewTest, EachControlWritesItsKey)
{
    const ControlCase cases[] = {
        {"language English", [](SettingsViewTest& t) { QTest::mouseClick(t.find<QPushButton>("language-en"), Qt::LeftButton); },
         "selectedLanguage", "en"},
        {"language Deutsch", [](SettingsViewTest& t) { QTest::mouseClick(t.find<QPushButton>("language-de"), Qt::LeftButton); },
         "selectedLanguage", "de"},
        {"language Swiss", [](SettingsViewTest& t) { QTest::mouseClick(t.find<QPushButton>("language-de-CH"), Qt::LeftButton); },
         "selectedLanguage", "de-CH"},
        {"dialect off", [](SettingsViewTest& t) { t.find<QCheckBox>("preserveDialect")->click(); }, "preserveDialect", false},
        {"default mode code", [](SettingsViewTest& t) { t.find<QRadioButton>("defaultMode-code")->click(); },
         "defaultMode", "code"},
        {"transparency", [](SettingsViewTest& t) { t.find<QSlider>("transparencySlider")->setValue(37); },
         "windowTransparency", 0.37},
        {"translate on", [](SettingsViewTest& t) { t.find<QCheckBox>("translateMode")->click(); },
         "translateModeEnabled", true},
        {"translate source", [](SettingsViewTest& t) { emit t.find<QComboBox>("translateSource")->activated(4); },
         "translateSourceLanguage", "fr"},
        {"translate target", [](SettingsViewTest& t) { emit t.find<QComboBox>("translateTarget")->activated(7); },
         "translateTargetLanguage", "ja"},
        {"paste on", [](SettingsViewTest& t) { t.find<QCheckBox>("autoPaste")->click(); }, "autoPasteEnabled", true},
        {"restore on", [](SettingsViewTest& t) { t.find<QCheckBox>("restoreClipboardAfterPaste")->click(); },
         "restoreClipboardAfterPaste", true},
        {"skip silent recordings off", [](SettingsViewTest& t) { t.find<QCheckBox>("skipSilentRecordings")->click(); },
         "skipSilentRecordings", false},
    };
    for (const ControlCase& c : cases) {
        c.act(*this);
        expectSameValue(temp.stored(c.key), c.stored, c.name);
    }
    EXPECT_EQ(settings->translateTargetLanguage(), TranslateTargetLanguage::japanese);
    EXPECT_FALSE(settings->preserveDialect());
    EXPECT_EQ(settings->defaultMode(), TranscriptionMode::code);
    EXPECT_TRUE(settings->autoPasteEnabled());
    EXPECT_TRUE(settings->restoreClipboardAfterPaste());
    EXPECT_FALSE(settings->skipSilentRecordings());
}

TEST_F(SettingsViewTest, DialectRowOnlyForSwissGerman)
{
    auto* dialect = find<QCheckBox>("preserveDialect");
    EXPECT_TRUE(dialect->isVisible());
    QTest::mouseClick(find<QPushButton>("language-en"), Qt::LeftButton);
    EXPECT_FALSE(dialect->isVisible());
    EXPECT_TRUE(settings->preserveDialect());
    QTest::mouseClick(find<QPushButton>("language-de-CH"), Qt::LeftButton);
    EXPECT_TRUE(dialect->isVisible());
}

TEST_F(SettingsViewTest, FollowsTheStoreLive)
{
    settings->setWindowTransparency(0.37);
    EXPECT_EQ(find<QLabel>("transparencyValue")->text(), "37%");
    EXPECT_EQ(find<QSlider>("transparencySlider")->value(), 37);

    settings->setSelectedLanguage(TranscriptionLanguage::english);
    EXPECT_TRUE(find<QPushButton>("language-en")->isChecked());

    auto* source = find<QComboBox>("translateSource");
    EXPECT_FALSE(source->isVisible());
    settings->setTranslateSourceLanguage(TranslateSourceLanguage::italian);
    settings->setTranslateModeEnabled(true);
    EXPECT_TRUE(source->isVisible());
    EXPECT_EQ(source->currentText(), "Italiano");
    EXPECT_TRUE(find<QCheckBox>("skipSilentRecordings")->isChecked());
    settings->setSkipSilentRecordings(false);
    EXPECT_FALSE(find<QCheckBox>("skipSilentRecordings")->isChecked());
    // Reflecting the store writes nothing.
    EXPECT_FALSE(temp.contains("translateModeEnabled"));
    EXPECT_FALSE(temp.contains("skipSilentRecordings"));
}

TEST_F(SettingsViewTest, ApiKeyGoesToTheKeyringMasked)
{
    auto* field = find<QLineEdit>("apiKeyField");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    QTest::keyClicks(field, "sk-typed");
    view->flushApiKey();
    EXPECT_EQ(secrets.entries.value(ApiKeyStore::kSecretName), "sk-typed");
    EXPECT_FALSE(temp.contains("apiKey"));
    EXPECT_EQ(apiKeys->resolve(), "sk-typed");
}

// The settings window over its own XDG_CONFIG_HOME, for the start-at-login switch.
class StartAtLoginTest : public SettingsViewTest {
public:
    void SetUp() override
    {
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        SettingsViewTest::SetUp();
        toggle = find<ToggleSwitch>("startAtLogin");
        ASSERT_NE(toggle, nullptr);
        view->findChild<QScrollArea*>()->ensureWidgetVisible(toggle);
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", saved);
        SettingsViewTest::TearDown();
    }
    void click() { QTest::mouseClick(toggle, Qt::LeftButton); }
    void reopen()
    {
        view->hide();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    QTemporaryDir config;
    QByteArray saved;
    QString entry = config.path() + "/autostart/parlovox.desktop";
    ToggleSwitch* toggle = nullptr;
};

TEST_F(StartAtLoginTest, SwitchWritesAndRemovesTheAutostartEntry)
{
    EXPECT_FALSE(toggle->isOn());
    click();
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(toggle->isOn());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + "\n"));
    EXPECT_FALSE(find<QLabel>("startAtLoginError")->isVisible());

    click();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(toggle->isOn());
}

TEST_F(StartAtLoginTest, ShowsWhetherTheEntryExistsWhenTheWindowOpens)
{
    view->hide();
    ASSERT_TRUE(AutostartManager(config.path(), "/usr/bin/parlovox").setEnabled(true));
    reopen();
    EXPECT_TRUE(toggle->isOn());
    // Turned off from here even though another program wrote it.
    click();
    EXPECT_FALSE(QFile::exists(entry));

    ASSERT_TRUE(AutostartManager(config.path(), "/usr/bin/parlovox").setEnabled(true));
    reopen();
    EXPECT_TRUE(toggle->isOn());
    ASSERT_TRUE(QFile::remove(entry));
    reopen();
    EXPECT_FALSE(toggle->isOn());
}

TEST_F(StartAtLoginTest, AFailedWriteStaysOffAndSaysWhy)
{
    QFile blocker(config.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    click();
    EXPECT_FALSE(toggle->isOn());
    auto* error = find<QLabel>("startAtLoginError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains(config.path() + "/autostart")) << error->text().toStdString();

    ASSERT_TRUE(blocker.remove());
    click();
    EXPECT_TRUE(toggle->isOn());
    EXPECT_FALSE(error->isVisible());
}

TEST_F(SettingsViewTest, Screenshot)
{
    settings->setTranslateModeEnabled(true);
    EXPECT_EQ(find<QLabel>("versionLabel")->text(), "Version " PARLOVOX_VERSION);
    ASSERT_TRUE(settleWidget(view.get()));
    QDir().mkpath(SCREENSHOT_DIR);
    EXPECT_TRUE(view->grab().save(QStringLiteral(SCREENSHOT_DIR "/settings-window.png")));
}

} // namespace

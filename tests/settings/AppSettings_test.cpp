#include "tests/support/TableTests.h"
#include "tests/support/TempSettings.h"
#include "tests/support/LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(AppSettings, FreshUserGetsDefaults)
{
    TempSettings temp;
    auto s = temp.load();
    EXPECT_EQ(s->selectedLanguage(), TranscriptionLanguage::swissGerman);
    EXPECT_EQ(s->selectedMode(), TranscriptionMode::communication);
    EXPECT_EQ(s->defaultMode(), TranscriptionMode::communication);
    EXPECT_TRUE(s->preserveDialect());
    EXPECT_FALSE(s->autoImproveEnabled());
    EXPECT_EQ(s->autoImproveType(), TextImprovementType::spellcheck);
    EXPECT_DOUBLE_EQ(s->windowTransparency(), 0.85);
    ASSERT_EQ(s->quickActions().size(), 6);
    EXPECT_EQ(s->quickActions().first().name, "Commit & Push");
    EXPECT_EQ(s->quickActions().last().prompt, "Bitte erstelle einen Pull Request mit einer guten Beschreibung.");
    EXPECT_FALSE(s->voiceControlEnabled());
    EXPECT_TRUE(s->ttsOutputSink().isNull());
    EXPECT_EQ(s->ttsLanguage(), "de-DE");
    EXPECT_EQ(s->httpServerPort(), 8420);
    EXPECT_TRUE(s->terminalBackChannelEnabled());
    EXPECT_FALSE(s->wakeWordEnabled());
    EXPECT_EQ(s->wakeWord(), "Hey Vorni");
    EXPECT_DOUBLE_EQ(s->wakeWordIdleTimeoutMinutes(), 5.0);
    EXPECT_TRUE(s->wakeWordPauseOnLock());
    EXPECT_TRUE(s->autoStopOnSilence());
    EXPECT_DOUBLE_EQ(s->silenceTimeoutSeconds(), 3.0);
    EXPECT_FALSE(s->translateModeEnabled());
    EXPECT_EQ(s->translateSourceLanguage(), TranslateSourceLanguage::autoDetect);
    EXPECT_EQ(s->translateTargetLanguage(), TranslateTargetLanguage::english);
    EXPECT_EQ(s->openAIBaseURL(), "https://api.openai.com");
    EXPECT_FALSE(s->autoPasteEnabled());
    EXPECT_FALSE(s->restoreClipboardAfterPaste());
    EXPECT_TRUE(s->skipSilentRecordings());
    // A fresh user's defaults are not written back, apart from the migration.
    EXPECT_FALSE(temp.contains("quickActions"));
    EXPECT_TRUE(temp.stored("silenceTimeoutMigrated_v3").toBool());
}

// One stored value and the field it must produce, read back through the property system.
struct LoadCase {
    const char* key;
    QVariant stored;
    const char* property;
    QVariant expected;
};

class LoadingRules : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadingRules, StoredValueLoadsAs)
{
    const LoadCase& c = GetParam();
    TempSettings temp;
    temp.seed({{c.key, c.stored}, {"silenceTimeoutMigrated_v3", true}});
    auto s = temp.load();
    const QVariant actual = s->property(c.property);
    ASSERT_TRUE(actual.isValid()) << c.property;
    expectSameValue(actual, c.expected, std::string(c.key) + "=" + c.stored.toString().toStdString());
}

QVariant lang(TranscriptionLanguage v) { return QVariant::fromValue(v); }
QVariant mode(TranscriptionMode v) { return QVariant::fromValue(v); }

INSTANTIATE_TEST_SUITE_P(
    Table, LoadingRules,
    ::testing::Values(
        LoadCase{"selectedLanguage", "de", "selectedLanguage", lang(TranscriptionLanguage::german)},
        LoadCase{"selectedLanguage", "en", "selectedLanguage", lang(TranscriptionLanguage::english)},
        LoadCase{"selectedLanguage", "fr", "selectedLanguage", lang(TranscriptionLanguage::swissGerman)},
        LoadCase{"selectedLanguage", "DE", "selectedLanguage", lang(TranscriptionLanguage::swissGerman)},
        LoadCase{"selectedMode", "code", "selectedMode", mode(TranscriptionMode::code)},
        LoadCase{"selectedMode", "Code", "selectedMode", mode(TranscriptionMode::communication)},
        LoadCase{"defaultMode", "code", "defaultMode", mode(TranscriptionMode::code)},
        LoadCase{"defaultMode", "komm", "defaultMode", mode(TranscriptionMode::communication)},
        LoadCase{"preserveDialect", false, "preserveDialect", false},
        LoadCase{"terminalBackChannelEnabled", false, "terminalBackChannelEnabled", false},
        LoadCase{"wakeWordPauseOnLock", false, "wakeWordPauseOnLock", false},
        LoadCase{"autoStopOnSilence", false, "autoStopOnSilence", false},
        LoadCase{"skipSilentRecordings", false, "skipSilentRecordings", false},
        LoadCase{"autoImproveEnabled", true, "autoImproveEnabled", true},
        LoadCase{"autoPasteEnabled", true, "autoPasteEnabled", true},
        LoadCase{"restoreClipboardAfterPaste", "true", "restoreClipboardAfterPaste", true},
        LoadCase{"wakeWordEnabled", "yes", "wakeWordEnabled", true},
        LoadCase{"autoImproveType", "Klarheit", "autoImproveType", QVariant::fromValue(TextImprovementType::clarity)},
        LoadCase{"autoImproveType", "clarity", "autoImproveType", QVariant::fromValue(TextImprovementType::spellcheck)},
        LoadCase{"windowTransparency", 0.37, "windowTransparency", 0.37},
        LoadCase{"windowTransparency", "opaque", "windowTransparency", 0.85},
        LoadCase{"httpServerPort", 9000, "httpServerPort", 9000},
        LoadCase{"httpServerPort", 0, "httpServerPort", 8420},
        LoadCase{"httpServerPort", -5, "httpServerPort", 8420},
        LoadCase{"httpServerPort", 65535, "httpServerPort", 65535},
        LoadCase{"httpServerPort", 65536, "httpServerPort", 8420},
        LoadCase{"httpServerPort", 70000, "httpServerPort", 8420},
        LoadCase{"httpServerPort", "high", "httpServerPort", 8420},
        LoadCase{"wakeWordIdleTimeoutMinutes", 0, "wakeWordIdleTimeoutMinutes", 5.0},
        LoadCase{"wakeWordIdleTimeoutMinutes", -1.5, "wakeWordIdleTimeoutMinutes", 5.0},
        LoadCase{"wakeWordIdleTimeoutMinutes", 2.5, "wakeWordIdleTimeoutMinutes", 2.5},
        LoadCase{"silenceTimeoutSeconds", 0, "silenceTimeoutSeconds", 3.0},
        LoadCase{"silenceTimeoutSeconds", 7.5, "silenceTimeoutSeconds", 7.5},
        LoadCase{"wakeWord", "Hallo Rechner", "wakeWord", "Hallo Rechner"},
        LoadCase{"ttsLanguage", "en-GB", "ttsLanguage", "en-GB"},
        LoadCase{"ttsAirPlayDevice", "Küche", "ttsOutputSink", QString::fromUtf8("Küche")},
        LoadCase{"translateSourceLanguage", "de-CH", "translateSourceLanguage", QVariant::fromValue(TranslateSourceLanguage::swissGerman)},
        LoadCase{"translateSourceLanguage", "xx", "translateSourceLanguage", QVariant::fromValue(TranslateSourceLanguage::autoDetect)},
        LoadCase{"translateTargetLanguage", "ja", "translateTargetLanguage", QVariant::fromValue(TranslateTargetLanguage::japanese)},
        LoadCase{"translateTargetLanguage", "en-US", "translateTargetLanguage", QVariant::fromValue(TranslateTargetLanguage::english)}));

struct MigrationCase {
    std::optional<double> stored;  // "silenceTimeoutSeconds" before start
    bool alreadyMigrated;
    double loaded;
};

class SilenceMigration : public ::testing::TestWithParam<MigrationCase> {};

TEST_P(SilenceMigration, RunsOnceAndReplacesTheOldDefaultOnly)
{
    const MigrationCase& c = GetParam();
    TempSettings temp;
    QVariantMap seed;
    if (c.stored)
        seed.insert("silenceTimeoutSeconds", *c.stored);
    if (c.alreadyMigrated)
        seed.insert("silenceTimeoutMigrated_v3", true);
    temp.seed(seed);

    auto s = temp.load();
    EXPECT_DOUBLE_EQ(s->silenceTimeoutSeconds(), c.loaded);
    EXPECT_TRUE(temp.stored("silenceTimeoutMigrated_v3").toBool());
    if (!c.alreadyMigrated) {
        EXPECT_DOUBLE_EQ(temp.stored("silenceTimeoutSeconds").toDouble(), c.loaded);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SilenceMigration,
                         ::testing::Values(MigrationCase{5.0, false, 3.0}, MigrationCase{4.0, false, 4.0},
                                           MigrationCase{std::nullopt, false, 3.0}, MigrationCase{-2.0, false, 3.0},
                                           MigrationCase{5.0, true, 5.0}, MigrationCase{4.0, true, 4.0}));

TEST(AppSettings, CorruptQuickActionsGiveDefaultsAndStayStored)
{
    const QByteArray corrupt[] = {"not json", R"({"id":"x"})", R"([{"name":"A","prompt":"B"}])",
                                  R"([{"id":"nope","name":"A","prompt":"B"}])"};
    for (const QByteArray& data : corrupt) {
        TempSettings temp;
        temp.seed({{"quickActions", data}});
        auto s = temp.load();
        EXPECT_EQ(s->quickActions().size(), 6) << data.constData();
        EXPECT_EQ(temp.stored("quickActions").toByteArray(), data);
    }
}

TEST(AppSettings, QuickActionsRoundTripThroughTheStore)
{
    TempSettings temp;
    auto s = temp.load();
    QuickActionList actions{QuickAction::make("Eins", "Erster Prompt"), QuickAction::make("Zwei", "Zweiter \"Prompt\"")};
    s->setQuickActions(actions);
    s->saveQuickActions();
    EXPECT_EQ(temp.load()->quickActions(), actions);
}

TEST(AppSettings, SaveOperationsWriteTheirKeys)
{
    TempSettings temp;
    auto s = temp.load();
    s->setWakeWordEnabled(true);
    s->setWakeWord("Hallo");
    s->setWakeWordIdleTimeoutMinutes(7.0);
    s->setWakeWordPauseOnLock(false);
    s->setTranslateModeEnabled(true);
    s->setTranslateSourceLanguage(TranslateSourceLanguage::french);
    s->setTranslateTargetLanguage(TranslateTargetLanguage::chinese);
    // Setting alone changes memory only.
    EXPECT_FALSE(temp.contains("wakeWordEnabled"));
    s->saveWakeWordSettings();
    s->saveTranslateSettings();

    EXPECT_TRUE(temp.stored("wakeWordEnabled").toBool());
    EXPECT_EQ(temp.stored("wakeWord").toString(), "Hallo");
    EXPECT_DOUBLE_EQ(temp.stored("wakeWordIdleTimeoutMinutes").toDouble(), 7.0);
    EXPECT_FALSE(temp.stored("wakeWordPauseOnLock").toBool());
    EXPECT_EQ(temp.stored("translateSourceLanguage").toString(), "fr");
    EXPECT_EQ(temp.stored("translateTargetLanguage").toString(), "zh");

    auto again = temp.load();
    EXPECT_TRUE(again->wakeWordEnabled());
    EXPECT_FALSE(again->wakeWordPauseOnLock());
    EXPECT_EQ(again->translateTargetLanguage(), TranslateTargetLanguage::chinese);
}

TEST(AppSettings, ChangeSignalsFireOnRealChangesOnly)
{
    TempSettings temp;
    auto s = temp.load();
    QSignalSpy spy(s.get(), &AppSettings::windowTransparencyChanged);
    s->setWindowTransparency(0.85);
    EXPECT_EQ(spy.count(), 0);
    s->setWindowTransparency(0.5);
    EXPECT_EQ(spy.count(), 1);
}

TEST(AppSettings, LoadReportLine)
{
    TempSettings temp;
    EXPECT_EQ(temp.load()->loadReport(),
              QString::fromUtf8("Settings loaded - Language: Schwiizerdütsch, Mode: Komm, Voice Control: false, "
                                "Wake Word: false, Translate: off"));
    temp.seed({{"translateModeEnabled", true}, {"translateSourceLanguage", "de-CH"}, {"translateTargetLanguage", "fr"},
               {"selectedMode", "code"}, {"wakeWordEnabled", true}});
    EXPECT_EQ(temp.load()->loadReport(),
              QString::fromUtf8("Settings loaded - Language: Schwiizerdütsch, Mode: Code, Voice Control: false, "
                                "Wake Word: true, Translate: de-CH→fr"));
}

TEST(AppSettings, LoadReportIsPrintedOnce)
{
    TempSettings temp;
    LogCapture log;
    temp.load();
    const std::string out = log.output();
    EXPECT_EQ(out, "Settings loaded - Language: Schwiizerdütsch, Mode: Komm, Voice Control: false, Wake Word: false, "
                   "Translate: off\n");
}

TEST(AppSettings, BaseUrlComesFromTheStoreWithoutTrailingSlash)
{
    TempSettings temp;
    temp.seed({{"openAIBaseURL", "http://127.0.0.1:4321/"}});
    EXPECT_EQ(temp.load()->openAIBaseURL(), "http://127.0.0.1:4321");
}

} // namespace

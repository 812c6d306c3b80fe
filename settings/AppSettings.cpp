#include "settings/AppSettings.h"

#include "platform/Log.h"

namespace {

template <typename E>
E enumValue(const QSettings& store, const QString& key, E fallback)
{
    return fromRawValue<E>(store.value(key).toString()).value_or(fallback);
}

// A number stored under key, or nothing when it is absent or not a number.
std::optional<double> number(const QSettings& store, const QString& key)
{
    if (!store.contains(key))
        return std::nullopt;
    bool ok = false;
    const double value = store.value(key).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

double positiveOr(const QSettings& store, const QString& key, double fallback)
{
    const double value = number(store, key).value_or(0.0);
    return value > 0 ? value : fallback;
}

QString textOr(const QSettings& store, const QString& key, const QString& fallback)
{
    return store.contains(key) ? store.value(key).toString() : fallback;
}

const QString kMigrationFlag = QStringLiteral("silenceTimeoutMigrated_v3");
const QString kFirstRunFlag = QStringLiteral("firstRunSettingsShown");
constexpr quint16 kDefaultPort = 8420;

} // namespace

AppSettings::AppSettings(std::unique_ptr<QSettings> store, QObject* parent)
    : QObject(parent)
    , store_(std::move(store))
{
    load();
    qCInfo(lcSettings).noquote() << loadReport();
}

AppSettings::~AppSettings() = default;

AppSettings& AppSettings::shared()
{
    static AppSettings instance(std::make_unique<QSettings>(QStringLiteral("Parlovox"), QStringLiteral("Parlovox")));
    return instance;
}

bool AppSettings::readBool(const QString& key, bool whenAbsent) const
{
    return store_->contains(key) ? store_->value(key).toBool() : whenAbsent;
}

void AppSettings::load()
{
    const QSettings& s = *store_;
    selectedLanguage_ = enumValue(s, "selectedLanguage", TranscriptionLanguage::swissGerman);
    selectedMode_ = enumValue(s, "selectedMode", TranscriptionMode::communication);
    defaultMode_ = enumValue(s, "defaultMode", TranscriptionMode::communication);
    preserveDialect_ = readBool("preserveDialect", true);
    autoImproveEnabled_ = readBool("autoImproveEnabled", false);
    autoImproveType_ = enumValue(s, "autoImproveType", TextImprovementType::spellcheck);
    windowTransparency_ = number(s, "windowTransparency").value_or(0.85);

    std::optional<QuickActionList> stored;
    if (s.contains("quickActions"))
        stored = QuickActions::decode(s.value("quickActions").toByteArray());
    quickActions_ = stored.value_or(QuickActions::defaults());

    voiceControlEnabled_ = readBool("voiceControlEnabled", false);
    ttsOutputSink_ = textOr(s, "ttsAirPlayDevice", QString());
    ttsLanguage_ = textOr(s, "ttsLanguage", "de-DE");

    // The field is 16 bits wide: anything outside 1...65535 falls back to the default.
    const double port = number(s, "httpServerPort").value_or(0);
    httpServerPort_ = (port >= 1 && port <= 65535) ? static_cast<quint16>(port) : kDefaultPort;

    localNetworkEnabled_ = readBool("localNetworkEnabled", false);
    micInputEnabled_ = readBool("micInputEnabled", false);
    terminalBackChannelEnabled_ = readBool("terminalBackChannelEnabled", true);
    wakeWordEnabled_ = readBool("wakeWordEnabled", false);
    wakeWord_ = textOr(s, "wakeWord", WakePhrase::defaultPhrase);
    wakeWordIdleTimeoutMinutes_ = positiveOr(s, "wakeWordIdleTimeoutMinutes", 5.0);
    wakeWordPauseOnLock_ = readBool("wakeWordPauseOnLock", true);
    autoStopOnSilence_ = readBool("autoStopOnSilence", true);
    migrateSilenceTimeout();
    silenceTimeoutSeconds_ = positiveOr(s, "silenceTimeoutSeconds", 3.0);
    translateModeEnabled_ = readBool("translateModeEnabled", false);
    translateSourceLanguage_ = enumValue(s, "translateSourceLanguage", TranslateSourceLanguage::autoDetect);
    translateTargetLanguage_ = enumValue(s, "translateTargetLanguage", TranslateTargetLanguage::english);
    autoPasteEnabled_ = readBool("autoPasteEnabled", false);
    restoreClipboardAfterPaste_ = readBool("restoreClipboardAfterPaste", false);
    skipSilentRecordings_ = readBool("skipSilentRecordings", true);

    QString baseUrl = textOr(s, "openAIBaseURL", QString()).trimmed();
    while (baseUrl.endsWith('/'))
        baseUrl.chop(1);
    if (!baseUrl.isEmpty())
        openAIBaseURL_ = baseUrl;
}

// Once per user: an old default of 5 s (or nothing usable) becomes 3 s.
void AppSettings::migrateSilenceTimeout()
{
    if (store_->value(kMigrationFlag).toBool())
        return;
    const double stored = number(*store_, "silenceTimeoutSeconds").value_or(0);
    if (stored <= 0 || stored == 5.0)
        store_->setValue("silenceTimeoutSeconds", 3.0);
    store_->setValue(kMigrationFlag, true);
    store_->sync();
}

bool AppSettings::claimFirstRunSettings()
{
    if (store_->value(kFirstRunFlag).toBool())
        return false;
    store_->setValue(kFirstRunFlag, true);
    store_->sync();
    return true;
}

QString AppSettings::loadReport() const
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    const QString translate = translateModeEnabled_
        ? rawValue(translateSourceLanguage_) + QString::fromUtf8("→") + rawValue(translateTargetLanguage_)
        : QStringLiteral("off");
    return "Settings loaded - Language: " + displayName(selectedLanguage_) + ", Mode: " + displayName(selectedMode_)
        + ", Voice Control: " + flag(voiceControlEnabled_) + ", Wake Word: " + flag(wakeWordEnabled_)
        + ", Translate: " + translate;
}

void AppSettings::saveWakeWordSettings()
{
    store_->setValue("wakeWordEnabled", wakeWordEnabled_);
    store_->setValue("wakeWord", wakeWord_);
    store_->setValue("wakeWordIdleTimeoutMinutes", wakeWordIdleTimeoutMinutes_);
    store_->setValue("wakeWordPauseOnLock", wakeWordPauseOnLock_);
    store_->sync();
}

void AppSettings::saveTranslateSettings()
{
    store_->setValue("translateModeEnabled", translateModeEnabled_);
    store_->setValue("translateSourceLanguage", rawValue(translateSourceLanguage_));
    store_->setValue("translateTargetLanguage", rawValue(translateTargetLanguage_));
    store_->sync();
}

void AppSettings::saveQuickActions()
{
    write("quickActions", QuickActions::encode(quickActions_));
}

QVariant AppSettings::value(const QString& key, const QVariant& fallback) const
{
    return store_->value(key, fallback);
}

void AppSettings::write(const QString& key, const QVariant& value)
{
    store_->setValue(key, value);
    store_->sync();
}

void AppSettings::remove(const QString& key)
{
    store_->remove(key);
    store_->sync();
}

#include "settings/ApiKeyStore.h"

#include "common/PrivateFile.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QFileInfo>

ApiKeyStore::ApiKeyStore(AppSettings& settings, SecretStore& secrets, QString builtInKey)
    : settings_(settings)
    , secrets_(secrets)
    , builtInKey_(std::move(builtInKey))
{
}

void ApiKeyStore::migrate()
{
    keyringAvailable_ = secrets_.isAvailable();
    const QString inFile = settings_.value(kSettingsKey).toString();

    if (!keyringAvailable_) {
        cachedKey_ = inFile;
        if (!inFile.isEmpty()) {
            restrictSettingsFile();
            qCWarning(lcSettings).noquote() << "⚠️ No keyring service available: the API key stays in " + settings_.store().fileName()
                      + " (readable by this user only)";
        }
        return;
    }

    if (!inFile.isEmpty()) {
        if (secrets_.write(kSecretName, inFile)) {
            settings_.remove(kSettingsKey);
            qCInfo(lcSettings).noquote() << "🔐 API key moved from the settings file into the keyring";
        } else {
            // Keep the only copy where it is rather than lose it.
            keyringAvailable_ = false;
            cachedKey_ = inFile;
            restrictSettingsFile();
            qCWarning(lcSettings).noquote() << "⚠️ Could not write the API key to the keyring: it stays in "
                      + settings_.store().fileName() + " (readable by this user only)";
            return;
        }
    }
    cachedKey_ = secrets_.read(kSecretName).value_or(QString());
}

QString ApiKeyStore::storedKey() const { return cachedKey_; }

void ApiKeyStore::setStoredKey(const QString& key)
{
    cachedKey_ = key;
    if (keyringAvailable_) {
        const bool ok = key.isEmpty() ? secrets_.remove(kSecretName) : secrets_.write(kSecretName, key);
        if (ok) {
            settings_.remove(kSettingsKey);
            return;
        }
        qCWarning(lcSettings).noquote() << "⚠️ Could not write the API key to the keyring: keeping it in the settings file";
    }
    if (key.isEmpty()) {
        settings_.remove(kSettingsKey);
        return;
    }
    // Private before the key is in it, not chmod'ed after.
    restrictSettingsFile();
    settings_.write(kSettingsKey, key);
}

QString ApiKeyStore::resolve() const
{
    if (!cachedKey_.isEmpty())
        return cachedKey_;
    if (!builtInKey_.isEmpty())
        return builtInKey_;
    return qEnvironmentVariable("OPENAI_API_KEY");
}

void ApiKeyStore::restrictSettingsFile() const
{
    const QString path = settings_.store().fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!PrivateFile::restrict(path, &error))
        qCWarning(lcSettings).noquote() << QStringLiteral("⚠️ Could not make %1 private: %2").arg(path, error);
}

#pragma once

#include <QString>

class AppSettings;
class SecretStore;

// Where the OpenAI API key lives: the desktop keyring when one answers,
// otherwise the settings file kept private to the user (mode 0600).
class ApiKeyStore {
public:
    // builtInKey is the key compiled into the build (usually empty).
    ApiKeyStore(AppSettings& settings, SecretStore& secrets, QString builtInKey = QString());

    // Moves a key found in the settings file into the keyring, or locks the
    // file down when there is no keyring. Run once at start.
    void migrate();

    // The key the user stored (keyring or settings file), empty when none.
    QString storedKey() const;
    void setStoredKey(const QString& key);

    // The key to use: stored, else built in, else $OPENAI_API_KEY, else empty.
    QString resolve() const;

    bool usesKeyring() const { return keyringAvailable_; }

    static constexpr const char* kSettingsKey = "apiKey";
    static constexpr const char* kSecretName = "openai-api-key";

private:
    void restrictSettingsFile() const;

    AppSettings& settings_;
    SecretStore& secrets_;
    QString builtInKey_;
    bool keyringAvailable_ = false;
    QString cachedKey_;
};

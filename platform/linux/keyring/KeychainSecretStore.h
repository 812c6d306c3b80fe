#pragma once

#include "platform/SecretStore.h"

#include <optional>

// Secrets in the desktop keyring (Secret Service) through QtKeychain.
// The keyring answers asynchronously; each call waits for its job in a local loop.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Parlovox"));

    bool isAvailable() override;
    std::optional<QString> read(const QString& name) override;
    bool write(const QString& name, const QString& value) override;
    bool remove(const QString& name) override;

private:
    QString service_;
    std::optional<bool> available_;
};

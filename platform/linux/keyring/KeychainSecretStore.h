#pragma once

#include "platform/SecretStore.h"

#include <chrono>
#include <optional>

// Secrets in the desktop keyring (Secret Service) through QtKeychain.
// The keyring answers asynchronously; each call waits for its job in a local
// loop, at most the time-out: a keyring that never answers fails the call
// instead of stopping the caller's thread.
class KeychainSecretStore final : public SecretStore {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{5000};

    explicit KeychainSecretStore(QString service = QStringLiteral("Parlovox"),
                                 std::chrono::milliseconds timeout = defaultTimeout);

    bool isAvailable() override;
    std::optional<QString> read(const QString& name) override;
    bool write(const QString& name, const QString& value) override;
    bool remove(const QString& name) override;

private:
    QString service_;
    std::chrono::milliseconds timeout_;
    std::optional<bool> available_;
};

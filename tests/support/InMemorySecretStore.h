#pragma once

#include "platform/SecretStore.h"

#include <QHash>

// A keyring in memory; `available` false behaves like a desktop without one.
class InMemorySecretStore final : public SecretStore {
public:
    bool available = true;
    bool failWrites = false;
    QHash<QString, QString> entries;

    bool isAvailable() override { return available; }
    std::optional<QString> read(const QString& name) override
    {
        if (!available || !entries.contains(name))
            return std::nullopt;
        return entries.value(name);
    }
    bool write(const QString& name, const QString& value) override
    {
        if (!available || failWrites)
            return false;
        entries.insert(name, value);
        return true;
    }
    bool remove(const QString& name) override
    {
        if (!available)
            return false;
        entries.remove(name);
        return true;
    }
};

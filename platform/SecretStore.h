#pragma once

#include <QString>

#include <optional>

// A place for secrets outside the settings file (the desktop keyring).
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // False when no keyring service answers; callers then keep secrets elsewhere.
    virtual bool isAvailable() = 0;
    // The stored value, an empty optional when there is none or the store failed.
    virtual std::optional<QString> read(const QString& name) = 0;
    virtual bool write(const QString& name, const QString& value) = 0;
    virtual bool remove(const QString& name) = 0;
};

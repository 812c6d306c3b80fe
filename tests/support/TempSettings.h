#pragma once

#include "settings/AppSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// A settings file in a temporary folder, laid out like ~/.config/Parlovox/Parlovox.conf.
class TempSettings {
public:
    TempSettings();

    QString path() const;
    // Writes raw values as another program (or an older version) would have.
    void seed(const QVariantMap& values) const;
    QVariant stored(const QString& key) const;
    bool contains(const QString& key) const;
    std::unique_ptr<QSettings> open() const;
    std::unique_ptr<AppSettings> load() const;

private:
    QTemporaryDir dir_;
};

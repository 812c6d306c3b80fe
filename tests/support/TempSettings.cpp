#include "tests/support/TempSettings.h"

TempSettings::TempSettings() = default;

QString TempSettings::path() const { return dir_.filePath("Parlovox/Parlovox.conf"); }

std::unique_ptr<QSettings> TempSettings::open() const
{
    return std::make_unique<QSettings>(path(), QSettings::IniFormat);
}

void TempSettings::seed(const QVariantMap& values) const
{
    auto settings = open();
    for (auto it = values.begin(); it != values.end(); ++it)
        settings->setValue(it.key(), it.value());
    settings->sync();
}

QVariant TempSettings::stored(const QString& key) const { return open()->value(key); }

bool TempSettings::contains(const QString& key) const { return open()->contains(key); }

std::unique_ptr<AppSettings> TempSettings::load() const { return std::make_unique<AppSettings>(open()); }

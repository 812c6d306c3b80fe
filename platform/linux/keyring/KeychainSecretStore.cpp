#include "platform/linux/keyring/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>

namespace {

// Runs a job to completion and returns its error code.
QKeychain::Error run(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : service_(std::move(service))
{
}

bool KeychainSecretStore::isAvailable()
{
    if (!available_) {
        // A read of a missing entry answers EntryNotFound when a keyring is there.
        QKeychain::ReadPasswordJob job(service_);
        job.setKey(QStringLiteral("availability-probe"));
        const QKeychain::Error error = run(job);
        available_ = error == QKeychain::NoError || error == QKeychain::EntryNotFound;
    }
    return *available_;
}

std::optional<QString> KeychainSecretStore::read(const QString& name)
{
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(name);
    if (run(job) != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

bool KeychainSecretStore::write(const QString& name, const QString& value)
{
    QKeychain::WritePasswordJob job(service_);
    job.setKey(name);
    job.setTextData(value);
    return run(job) == QKeychain::NoError;
}

bool KeychainSecretStore::remove(const QString& name)
{
    QKeychain::DeletePasswordJob job(service_);
    job.setKey(name);
    const QKeychain::Error error = run(job);
    return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}

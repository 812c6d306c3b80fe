#include "platform/linux/keyring/KeychainSecretStore.h"

#include "platform/Log.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace {

// Runs a job and gives its error code, or nothing when the keyring did not
// answer within the time-out. An unanswered job is left to delete itself once
// it finishes: the keyring may still call back into it.
template <class JobType>
std::optional<QKeychain::Error> run(std::unique_ptr<JobType>& job, std::chrono::milliseconds timeout,
                                    const QString& what)
{
    job->setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec();
    if (finished)
        return job->error();
    JobType* left = job.release();
    QObject::connect(left, &QKeychain::Job::finished, left, &QObject::deleteLater);
    qCWarning(lcSettings).noquote() << QStringLiteral("[KEYCHAIN] The keyring did not answer within %1 ms (%2)")
                               .arg(timeout.count())
                               .arg(what);
    return std::nullopt;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service))
    , timeout_(timeout)
{
}

bool KeychainSecretStore::isAvailable()
{
    if (!available_) {
        // A read of a missing entry answers EntryNotFound when a keyring is there.
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
        job->setKey(QStringLiteral("availability-probe"));
        const std::optional<QKeychain::Error> error = run(job, timeout_, QStringLiteral("availability check"));
        available_ = error && (*error == QKeychain::NoError || *error == QKeychain::EntryNotFound);
    }
    return *available_;
}

std::optional<QString> KeychainSecretStore::read(const QString& name)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
    job->setKey(name);
    if (run(job, timeout_, QStringLiteral("read of ") + name) != QKeychain::NoError)
        return std::nullopt;
    return job->textData();
}

bool KeychainSecretStore::write(const QString& name, const QString& value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setKey(name);
    job->setTextData(value);
    return run(job, timeout_, QStringLiteral("write of ") + name) == QKeychain::NoError;
}

bool KeychainSecretStore::remove(const QString& name)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
    job->setKey(name);
    const std::optional<QKeychain::Error> error = run(job, timeout_, QStringLiteral("removal of ") + name);
    return error && (*error == QKeychain::NoError || *error == QKeychain::EntryNotFound);
}

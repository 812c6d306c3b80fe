// The keyring call against a Secret Service that never answers, on a private
// session bus of this program's own (its own test program: the bus address
// must be set before anything connects to a session bus).
#include "platform/linux/keyring/KeychainSecretStore.h"
#include "tests/support/LogCapture.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Owns every object path of the Secret Service's name and answers no call.
class SilentSecretService final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
    QString introspect(const QString&) const override { return {}; }
};

TEST(KeychainSecretStore, AKeyringThatNeverAnswersFailsEachCallAtTheDeadline)
{
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted());
    const auto stopBus = qScopeGuard([&] {
        bus.kill();
        bus.waitForFinished();
    });
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine().trimmed());
    ASSERT_FALSE(address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    SilentSecretService service;
    QDBusConnection standIn = QDBusConnection::connectToBus(address, QStringLiteral("silent-secret-service"));
    const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("silent-secret-service")); });
    ASSERT_TRUE(standIn.isConnected());
    ASSERT_TRUE(standIn.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath));
    ASSERT_TRUE(standIn.registerService(QStringLiteral("org.freedesktop.secrets")));

    LogCapture log;
    KeychainSecretStore store(QStringLiteral("Parlovox-test"), 300ms);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(store.isAvailable());
    EXPECT_EQ(store.read(QStringLiteral("api-key")), std::nullopt);
    EXPECT_FALSE(store.write(QStringLiteral("api-key"), QStringLiteral("sk-secret")));
    EXPECT_FALSE(store.remove(QStringLiteral("api-key")));
    // Four waits of 300 ms, far below the D-Bus call time-out of 25 s.
    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_EQ(log.matching("[KEYCHAIN] The keyring did not answer within 300 ms").size(), 4);
    EXPECT_TRUE(log.contains("(write of api-key)"));
    EXPECT_FALSE(log.contains("sk-secret"));
}

} // namespace

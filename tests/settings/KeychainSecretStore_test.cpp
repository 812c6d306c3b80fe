#include "platform/linux/keyring/KeychainSecretStore.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Runs against the session's Secret Service when the desktop harness has one.
TEST(KeychainSecretStore, WritesReadsAndRemovesInTheKeyring)
{
    KeychainSecretStore store(QStringLiteral("Parlovox-test"));
    if (!store.isAvailable())
        GTEST_SKIP() << "no Secret Service on this session bus";
    const QString name = QUuid::createUuid().toString();
    ASSERT_TRUE(store.write(name, "sk-secret"));
    EXPECT_EQ(store.read(name), QString("sk-secret"));
    EXPECT_TRUE(store.remove(name));
    EXPECT_EQ(store.read(name), std::nullopt);
}

} // namespace

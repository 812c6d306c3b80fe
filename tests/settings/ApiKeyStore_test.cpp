#include "settings/ApiKeyStore.h"
#include "tests/support/InMemorySecretStore.h"
#include "tests/support/SecretNeverLogged.h"
#include "tests/support/TempSettings.h"
#include "tests/support/LogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

class ApiKeyStoreTest : public ::testing::Test, protected SecretNeverLogged {
protected:
    void SetUp() override { unsetenv("OPENAI_API_KEY"); }
    void TearDown() override
    {
        unsetenv("OPENAI_API_KEY");
        expectNoSecretLogged();
    }

    TempSettings temp;
    InMemorySecretStore secrets;
};

TEST_F(ApiKeyStoreTest, KeyInTheSettingsFileMovesIntoTheKeyring)
{
    temp.seed({{"apiKey", "sk-file"}});
    auto settings = temp.load();
    ApiKeyStore store(*settings, secrets);
    LogCapture log;
    store.migrate();
    const std::string out = log.output();

    EXPECT_EQ(secrets.entries.value(ApiKeyStore::kSecretName), "sk-file");
    EXPECT_FALSE(temp.contains("apiKey"));
    EXPECT_EQ(store.resolve(), "sk-file");
    EXPECT_EQ(out.find("sk-file"), std::string::npos) << "the key must never be printed";
}

TEST_F(ApiKeyStoreTest, WithoutKeyringTheKeyStaysInAPrivateFile)
{
    temp.seed({{"apiKey", "sk-file"}});
    QFile::setPermissions(temp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    secrets.available = false;
    auto settings = temp.load();
    ApiKeyStore store(*settings, secrets);
    LogCapture log;
    store.migrate();
    const std::string out = log.output();

    EXPECT_EQ(temp.stored("apiKey").toString(), "sk-file");
    EXPECT_EQ(QFileInfo(temp.path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_NE(out.find("No keyring"), std::string::npos);
    EXPECT_EQ(out.find("sk-file"), std::string::npos);
    EXPECT_EQ(store.resolve(), "sk-file");

    // A later write of another key keeps the file private.
    settings->write("selectedLanguage", "en");
    EXPECT_EQ(QFileInfo(temp.path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

// Without a keyring the key goes into a settings file that is private before
// the key is written, whatever the umask.
TEST_F(ApiKeyStoreTest, AKeyWrittenWithoutKeyringGoesIntoAPrivateFile)
{
    const mode_t previous = ::umask(022);
    const auto restore = qScopeGuard([previous] { ::umask(previous); });
    secrets.available = false;
    auto settings = temp.load();
    QFile::remove(temp.path());
    ApiKeyStore store(*settings, secrets);
    store.migrate();
    store.setStoredKey("sk-new");
    struct stat info {};
    ASSERT_EQ(::stat(temp.path().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(temp.stored("apiKey").toString(), "sk-new");
}

TEST_F(ApiKeyStoreTest, FailedKeyringWriteKeepsTheKeyInTheFile)
{
    temp.seed({{"apiKey", "sk-file"}});
    secrets.failWrites = true;
    auto settings = temp.load();
    ApiKeyStore store(*settings, secrets);
    store.migrate();
    EXPECT_EQ(temp.stored("apiKey").toString(), "sk-file");
    EXPECT_EQ(store.resolve(), "sk-file");
}

TEST_F(ApiKeyStoreTest, SettingTheKeyUsesTheKeyringOnly)
{
    auto settings = temp.load();
    ApiKeyStore store(*settings, secrets);
    store.migrate();
    store.setStoredKey("sk-new");
    EXPECT_EQ(secrets.entries.value(ApiKeyStore::kSecretName), "sk-new");
    EXPECT_FALSE(temp.contains("apiKey"));
    store.setStoredKey("");
    EXPECT_FALSE(secrets.entries.contains(ApiKeyStore::kSecretName));
    EXPECT_EQ(store.storedKey(), "");
}

TEST_F(ApiKeyStoreTest, KeyringValueIsReadAtStart)
{
    secrets.entries.insert(ApiKeyStore::kSecretName, "sk-keyring");
    auto settings = temp.load();
    ApiKeyStore store(*settings, secrets);
    store.migrate();
    EXPECT_EQ(store.storedKey(), "sk-keyring");
}

struct ResolutionCase {
    const char* stored;
    const char* builtIn;
    const char* environment;  // nullptr = unset
    const char* expected;
};

class KeyResolution : public ::testing::TestWithParam<ResolutionCase>, protected SecretNeverLogged {
protected:
    void TearDown() override { expectNoSecretLogged(); }
};

TEST_P(KeyResolution, StoredThenBuiltInThenEnvironment)
{
    const ResolutionCase& c = GetParam();
    TempSettings temp;
    InMemorySecretStore secrets;
    if (*c.stored)
        secrets.entries.insert(ApiKeyStore::kSecretName, c.stored);
    if (c.environment)
        setenv("OPENAI_API_KEY", c.environment, 1);
    else
        unsetenv("OPENAI_API_KEY");
    auto settings = temp.load();
    ApiKeyStore store(*settings, secrets, c.builtIn);
    store.migrate();
    EXPECT_EQ(store.resolve(), c.expected);
    unsetenv("OPENAI_API_KEY");
}

INSTANTIATE_TEST_SUITE_P(Table, KeyResolution,
                         ::testing::Values(ResolutionCase{"sk-s", "sk-b", "sk-e", "sk-s"},
                                           ResolutionCase{"", "sk-b", "sk-e", "sk-b"},
                                           ResolutionCase{"", "", "sk-e", "sk-e"},
                                           ResolutionCase{"", "", "", ""},
                                           ResolutionCase{"", "", nullptr, ""}));

} // namespace

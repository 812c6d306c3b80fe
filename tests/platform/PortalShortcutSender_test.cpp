// Key presses through the remote desktop portal: the real xdg-desktop-portal
// front end with the stand-in backend, which records the keys instead of
// typing them; runs inside scripts/wayland-session, with and without the backend.
#include "platform/linux/portal/PortalShortcutSender.h"
#include "platform/linux/portal/PortalTypes.h"

#include "tests/support/FakeClock.h"
#include "tests/support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr int control = 0xffe3;
constexpr int shift = 0xffe1;
constexpr int v = 'v';

QDBusMessage standIn(const QString& method, const QVariantList& args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(qEnvironmentVariable("PARLOVOX_PORTAL_STAND_IN_NAME"),
                                                       QStringLiteral("/org/parlovox/Test/Portal"),
                                                       QStringLiteral("org.parlovox.Test.Portal"), method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

// Every key the stand-in recorded since the session began.
QList<std::pair<int, uint>> recordedKeys()
{
    QList<std::pair<int, uint>> keys;
    for (const KeysymEvent& event : qdbus_cast<KeysymEvents>(standIn("Keysyms").arguments().value(0)))
        keys.append({event.keysym, event.state});
    return keys;
}

struct Answer {
    bool sent = false;
    QString error;
};

class PortalKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerPortalTypes();
        if (qEnvironmentVariableIsEmpty("PARLOVOX_PORTAL_STAND_IN_NAME"))
            GTEST_SKIP() << "needs scripts/wayland-session with the stand-in portal";
        standIn("SetRefuse", {false});
        standIn("SetSilent", {false});
        earlierKeys = recordedKeys().size();
    }
    void TearDown() override
    {
        sender.reset();
        if (!qEnvironmentVariableIsEmpty("PARLOVOX_PORTAL_STAND_IN_NAME"))
            standIn("CloseSessions");
    }

    // The answer to one press; none when none came in time.
    std::optional<Answer> press(Qt::KeyboardModifiers modifiers)
    {
        auto answer = std::make_shared<std::optional<Answer>>();
        sender->pressShortcut(modifiers, Qt::Key_V, [answer](bool sent, const QString& error) { *answer = Answer{sent, error}; });
        waitFor([&] { return answer->has_value(); });
        return *answer;
    }

    // Keys of this test only.
    QList<std::pair<int, uint>> keysSent() { return recordedKeys().mid(earlierKeys); }

    FakeClock clock;
    qsizetype earlierKeys = 0;
    QStringList savedTokens;
    std::unique_ptr<PortalShortcutSender> sender = std::make_unique<PortalShortcutSender>(
        QDBusConnection::sessionBus(), clock,
        PortalShortcutSender::TokenStore{[] { return QString(); }, [this](const QString& token) { savedTokens << token; }});
};

TEST_F(PortalKeys, TheShortcutsKeysArePressedAndReleasedInOrderThroughOneSession)
{
    const auto first = press(Qt::ControlModifier);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->sent) << first->error.toStdString();
    const auto second = press(Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(second && second->sent) << (second ? second->error.toStdString() : "no answer");
    EXPECT_EQ(keysSent(), (QList<std::pair<int, uint>>{{control, 1}, {v, 1}, {v, 0}, {control, 0},
                                                           {control, 1}, {shift, 1}, {v, 1}, {v, 0}, {shift, 0}, {control, 0}}));
    // The stand-in ends exactly one session: the second press reused the first.
    EXPECT_EQ(standIn("CloseSessions").arguments().value(0).toInt(), 1);
}

// The user said no: the text stays on the clipboard, and they are not asked again this run.
TEST_F(PortalKeys, ARefusalHoldsForTheRun)
{
    standIn("SetRefuse", {true});
    const auto refused = press(Qt::ControlModifier);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->sent);
    EXPECT_EQ(refused->error, "the desktop refused keyboard access");
    standIn("SetRefuse", {false});
    const auto again = press(Qt::ControlModifier);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->sent);
    EXPECT_EQ(again->error, "the desktop refused keyboard access");
    EXPECT_TRUE(keysSent().isEmpty());
}

TEST_F(PortalKeys, ADesktopThatNeverAnswersIsGivenUpAfterTheBound)
{
    standIn("SetSilent", {true});
    std::optional<Answer> answer;
    sender->pressShortcut(Qt::ControlModifier, Qt::Key_V, [&answer](bool sent, const QString& error) { answer = {sent, error}; });
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(answer);
    clock.advance(PortalShortcutSender::sessionBound);
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->sent);
    EXPECT_EQ(answer->error, "the desktop portal did not answer within 10 s");
}

// The desktop ended the session (the user revoked access): the next press opens a new one.
TEST_F(PortalKeys, AClosedSessionIsOpenedAgainOnTheNextPress)
{
    ASSERT_TRUE(press(Qt::ControlModifier)->sent);
    ASSERT_EQ(standIn("CloseSessions").arguments().value(0).toInt(), 1);
    waitFor([] { return false; }, 200);  // the Closed signal reaches the sender
    const auto after = press(Qt::ControlModifier);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->sent) << after->error.toStdString();
    EXPECT_EQ(keysSent().size(), 8);
}

TEST(PortalKeysWithoutBackend, APressFailsWithThePortalsReason)
{
    if (!qEnvironmentVariableIsEmpty("PARLOVOX_PORTAL_STAND_IN_NAME"))
        GTEST_SKIP() << "for a session without the stand-in backend";
    FakeClock clock;
    PortalShortcutSender sender(QDBusConnection::sessionBus(), clock, {});
    std::optional<Answer> answer;
    sender.pressShortcut(Qt::ControlModifier, Qt::Key_V, [&answer](bool sent, const QString& error) { answer = {sent, error}; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_FALSE(answer->sent);
    EXPECT_FALSE(answer->error.isEmpty());
}

} // namespace

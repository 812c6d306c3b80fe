// The portal client against the real xdg-desktop-portal front end and the
// stand-in backend; runs inside scripts/wayland-session.
#include "platform/linux/portal/PortalGlobalHotkeySource.h"
#include "platform/linux/portal/PortalTypes.h"

#include "tests/support/FakeClock.h"
#include "tests/support/WaitFor.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int identifierB = 1;
constexpr int identifierX = 2;

QDBusMessage control(const QString& method, const QVariantList& args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(qEnvironmentVariable("PARLOVOX_PORTAL_STAND_IN_NAME"),
                                                       QStringLiteral("/org/parlovox/Test/Portal"),
                                                       QStringLiteral("org.parlovox.Test.Portal"), method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

// One application's shortcuts: its own bus connection, decisions and presses.
struct App {
    explicit App(const QString& name, Clock& clock)
        : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
        , source(std::make_unique<PortalGlobalHotkeySource>(bus, clock))
    {
        source->setDecisionHandler([this](int id, bool bound, const QString& reason) { decisions[id] = {bound, reason}; });
        source->setPressHandler([this](int id) { presses << id; });
    }
    ~App()
    {
        source.reset();
        QDBusConnection::disconnectFromBus(bus.name());
    }
    bool ask()
    {
        QString error;
        return source->registerHotkey(identifierB, {Qt::Key_B, Qt::MetaModifier | Qt::ShiftModifier, "toggle-recording",
                                                    "Start/Stop Recording"}, &error)
               && source->registerHotkey(identifierX, {Qt::Key_X, Qt::MetaModifier | Qt::ShiftModifier,
                                                       "toggle-recording-x", "Start/Stop Recording (second key)"}, &error);
    }
    bool decided() const { return decisions.size() == 2; }

    QDBusConnection bus;
    std::unique_ptr<PortalGlobalHotkeySource> source;
    QMap<int, std::pair<bool, QString>> decisions;
    QList<int> presses;
};

class PortalHotkeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerPortalTypes();
        if (qEnvironmentVariableIsEmpty("PARLOVOX_PORTAL_STAND_IN_NAME"))
            GTEST_SKIP() << "needs scripts/wayland-session with the stand-in portal";
        control("SetRefuse", {false});
        control("SetSilent", {false});
    }
    void TearDown() override
    {
        if (!qEnvironmentVariableIsEmpty("PARLOVOX_PORTAL_STAND_IN_NAME"))
            control("CloseSessions");
    }

    FakeClock clock;
};

TEST_F(PortalHotkeys, BothShortcutsAreBoundWithTheirTriggersAndAPressArrives)
{
    App app("app", clock);
    ASSERT_TRUE(app.source->isAvailable()) << app.source->unavailableReason().toStdString();
    ASSERT_TRUE(app.ask());
    ASSERT_TRUE(waitFor([&] { return app.decided(); }));
    EXPECT_TRUE(app.decisions[identifierB].first);
    EXPECT_TRUE(app.decisions[identifierX].first);

    const PortalShortcuts bound = qdbus_cast<PortalShortcuts>(control("Bound").arguments().value(0));
    ASSERT_EQ(bound.size(), 2);
    QMap<QString, QVariantMap> byId;
    for (const PortalShortcut& shortcut : bound)
        byId[shortcut.id] = shortcut.properties;
    EXPECT_EQ(byId["toggle-recording"].value("description"), "Start/Stop Recording");
    EXPECT_EQ(byId["toggle-recording"].value("preferred_trigger"), "SHIFT+LOGO+b");
    EXPECT_EQ(byId["toggle-recording-x"].value("preferred_trigger"), "SHIFT+LOGO+x");

    ASSERT_EQ(control("Activate", {"toggle-recording"}).arguments().value(0).toInt(), 1);
    ASSERT_TRUE(waitFor([&] { return app.presses.size() == 1; }));
    control("Activate", {"toggle-recording-x"});
    ASSERT_TRUE(waitFor([&] { return app.presses.size() == 2; }));
    EXPECT_EQ(app.presses, (QList<int>{identifierB, identifierX}));
}

// The front end tells every client of every session's presses: each app takes
// only its own, and a closed app's session goes away.
TEST_F(PortalHotkeys, TwoAppsEachGetOnlyTheirOwnPress)
{
    App first("first", clock);
    App second("second", clock);
    ASSERT_TRUE(first.ask() && second.ask());
    ASSERT_TRUE(waitFor([&] { return first.decided() && second.decided(); }));
    ASSERT_EQ(control("Activate", {"toggle-recording"}).arguments().value(0).toInt(), 2);
    ASSERT_TRUE(waitFor([&] { return first.presses.size() == 1 && second.presses.size() == 1; }));
    waitFor([] { return false; }, 200);  // any second delivery would have come by now
    EXPECT_EQ(first.presses.size(), 1);
    EXPECT_EQ(second.presses.size(), 1);

    second.source.reset();
    ASSERT_TRUE(waitFor([&] { return control("Sessions").arguments().value(0).toStringList().size() == 1; }));
    ASSERT_EQ(control("Activate", {"toggle-recording"}).arguments().value(0).toInt(), 1);
    ASSERT_TRUE(waitFor([&] { return first.presses.size() == 2; }));
}

TEST_F(PortalHotkeys, ARefusalDecidesBothAsNotBound)
{
    control("SetRefuse", {true});
    App app("app", clock);
    ASSERT_TRUE(app.ask());
    ASSERT_TRUE(waitFor([&] { return app.decided(); }));
    for (const auto& [bound, reason] : app.decisions) {
        EXPECT_FALSE(bound);
        EXPECT_EQ(reason, "the shortcuts were refused in the desktop's dialog");
    }
    control("Activate", {"toggle-recording"});
    waitFor([] { return false; }, 200);
    EXPECT_TRUE(app.presses.isEmpty());
}

TEST_F(PortalHotkeys, ABackendThatNeverAnswersIsGivenUpAfterTheBound)
{
    control("SetSilent", {true});
    App app("app", clock);
    ASSERT_TRUE(app.ask());
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(app.decisions.isEmpty());
    clock.advance(PortalGlobalHotkeySource::sessionBound);
    clock.advance(PortalGlobalHotkeySource::bindBound);
    ASSERT_TRUE(waitFor([&] { return app.decided(); }));
    EXPECT_FALSE(app.decisions[identifierB].first);
    EXPECT_TRUE(app.decisions[identifierB].second.startsWith("the desktop portal did not answer within"))
        << app.decisions[identifierB].second.toStdString();
}

TEST(PortalHotkeysWithoutBackend, TheSourceSaysThePortalOffersNoShortcuts)
{
    if (!qEnvironmentVariableIsEmpty("PARLOVOX_PORTAL_STAND_IN_NAME"))
        GTEST_SKIP() << "for a session without the stand-in backend";
    FakeClock clock;
    PortalGlobalHotkeySource source(QDBusConnection::sessionBus(), clock);
    EXPECT_FALSE(source.isAvailable());
    EXPECT_TRUE(source.unavailableReason().startsWith("the desktop portal offers no global shortcuts"))
        << source.unavailableReason().toStdString();
    QString error;
    EXPECT_FALSE(source.registerHotkey(identifierB, {Qt::Key_B, Qt::MetaModifier, "b", "b"}, &error));
    EXPECT_EQ(error, source.unavailableReason());
}

} // namespace

#include "system/NotificationManager.h"

#include "tests/support/FakeNotificationService.h"
#include "tests/support/LogCapture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct PermissionCase {
    const char* name;
    bool grant;
    QString error;
    std::string printed;
};

class NotificationPermission : public testing::TestWithParam<PermissionCase> {};

TEST_P(NotificationPermission, IsRequestedAtCreationAndTheAnswerPrinted)
{
    FakeNotificationService service;
    service.grant = GetParam().grant;
    service.permissionError = GetParam().error;
    LogCapture log;
    NotificationManager manager(service);
    EXPECT_EQ(log.output(), GetParam().printed);
    EXPECT_EQ(service.permissionRequests, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NotificationPermission,
    testing::Values(PermissionCase{"Granted", true, "", "✅ Notification permission granted\n"},
                    PermissionCase{"Error", false, "The name org.freedesktop.Notifications was not provided",
                                   "❌ Notification permission error: The name org.freedesktop.Notifications "
                                   "was not provided\n"},
                    PermissionCase{"RefusedWithoutError", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotificationManager, TranscriptionReadyCarriesTheTextUnderTheFixedTitleAndSubtitle)
{
    FakeNotificationService service;
    LogCapture log;
    NotificationManager manager(service);
    manager.showNotification("Grüezi mitenand");
    manager.showNotification("Text improved and copied!");
    EXPECT_EQ(log.output(), "✅ Notification permission granted\n");

    ASSERT_EQ(service.posted.size(), 2);
    const NotificationRequest& first = service.posted[0];
    EXPECT_EQ(first.title, "Transcription Ready");
    EXPECT_EQ(first.subtitle, "Text copied to clipboard - Press Ctrl+V to paste");
    EXPECT_EQ(first.body, "Grüezi mitenand");
    EXPECT_EQ(service.posted[1].body, "Text improved and copied!");

    // Each notification is new: a canonical upper-case UUID of its own.
    const QRegularExpression uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    EXPECT_TRUE(uuid.match(first.identifier).hasMatch()) << first.identifier.toStdString();
    EXPECT_TRUE(uuid.match(service.posted[1].identifier).hasMatch());
    EXPECT_NE(first.identifier, service.posted[1].identifier);
}

TEST(NotificationManager, ErrorNotificationHasNoSubtitle)
{
    FakeNotificationService service;
    NotificationManager manager(service);
    manager.showError("Microphone not available");
    ASSERT_EQ(service.posted.size(), 1);
    EXPECT_EQ(service.posted[0].title, "Parlovox Error");
    EXPECT_EQ(service.posted[0].subtitle, "");
    EXPECT_EQ(service.posted[0].body, "Microphone not available");
}

TEST(NotificationManager, FailedPostsPrintTheirLineAndAreNotRetried)
{
    FakeNotificationService service;
    service.grant = false;
    service.postError = "No notification server";
    NotificationManager manager(service);
    LogCapture log;
    manager.showNotification("text");
    manager.showError("message");
    EXPECT_EQ(log.output(),
              "❌ Failed to show notification: No notification server\n"
              "❌ Failed to show error notification: No notification server\n");
    EXPECT_EQ(service.posted.size(), 2);
}

TEST(NotificationManager, AnswersArrivingAfterTheManagerIsGoneStillOnlyPrint)
{
    FakeNotificationService service;
    service.deferred = true;
    service.postError = "timeout";
    std::optional<NotificationManager> manager(std::in_place, service);
    manager->showError("late");
    manager.reset();
    LogCapture log;
    service.completeAll();
    EXPECT_EQ(log.output(),
              "✅ Notification permission granted\n❌ Failed to show error notification: timeout\n");
}

} // namespace

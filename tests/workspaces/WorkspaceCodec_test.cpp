#include "tests/support/WorkspaceSamples.h"
#include "workspaces/WorkspaceCodec.h"
#include "workspaces/WorkspaceError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace WorkspaceSamples;

namespace {

QByteArray encoded(const WorkspaceList& list)
{
    QString error;
    const auto bytes = WorkspaceCodec::encode(list, &error);
    EXPECT_TRUE(bytes) << error.toStdString();
    return bytes.value_or(QByteArray());
}

WorkspaceList decoded(const QByteArray& json)
{
    QString error;
    const auto list = WorkspaceCodec::decode(json, &error);
    EXPECT_TRUE(list) << error.toStdString();
    return list.value_or(WorkspaceList());
}

TEST(WorkspaceCodec, WritesTheExactFileFormat)
{
    WorkspaceConfiguration c;
    c.id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    c.name = QStringLiteral("Büro");
    // A local time with milliseconds: written in UTC, to the second.
    c.createdAt = QDateTime(QDate(2025, 3, 1), QTime(18, 42, 5, 678), QTimeZone(3600));
    c.lastUsed = utc(2025, 3, 2, 8, 0, 0);
    c.tags = {QStringLiteral("quick-save")};
    c.notes = QStringLiteral("a\nb");
    MonitorInfo m;
    m.id = QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-55555555aaaa"));
    m.index = 0;
    m.frame = QRectF(0, 0, 1512, 982);
    m.isPrimary = true;
    m.resolution = QSizeF(1512, 982);
    m.scaleFactor = 2;
    m.name = QStringLiteral("Built-in");
    c.monitors = {m};
    WindowInfo w;
    w.id = QUuid::fromString(QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"));
    w.appName = QStringLiteral("xterm");
    w.windowTitle = QStringLiteral("~");
    w.frame = QRectF(10.5, -20, 800, 600);
    w.screen = 0;
    w.isMainWindow = true;
    w.timestamp = utc(2025, 3, 1, 17, 42, 5);
    w.wasOnScreen = true;
    w.context = AppContext{ContextType::terminal, {{QStringLiteral("workingDirectory"), QStringLiteral("/tmp")}},
                           std::nullopt, 0.5};
    c.windows = {w};

    const QByteArray expected = R"([
  {
    "createdAt" : "2025-03-01T17:42:05Z",
    "id" : "0F8FAD5B-D9CB-469F-A165-70867728950E",
    "lastUsed" : "2025-03-02T08:00:00Z",
    "monitors" : [
      {
        "frameHeight" : 982,
        "frameWidth" : 1512,
        "frameX" : 0,
        "frameY" : 0,
        "id" : "11111111-2222-3333-4444-55555555AAAA",
        "index" : 0,
        "isPrimary" : true,
        "name" : "Built-in",
        "resolutionHeight" : 982,
        "resolutionWidth" : 1512,
        "scaleFactor" : 2
      }
    ],
    "name" : "Büro",
    "notes" : "a\nb",
    "tags" : [
      "quick-save"
    ],
    "windows" : [
      {
        "appName" : "xterm",
        "context" : {
          "data" : {
            "workingDirectory" : "/tmp"
          },
          "detectionQuality" : 0.5,
          "type" : "terminal"
        },
        "frameHeight" : 600,
        "frameWidth" : 800,
        "frameX" : 10.5,
        "frameY" : -20,
        "id" : "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE",
        "isMainWindow" : true,
        "screen" : 0,
        "timestamp" : "2025-03-01T17:42:05Z",
        "wasOnScreen" : true,
        "windowTitle" : "~"
      }
    ]
  }
]
)";
    EXPECT_EQ(QString::fromUtf8(encoded({c})), QString::fromUtf8(expected));
}

TEST(WorkspaceCodec, RoundTripIsByteIdenticalWithAndWithoutOptionalFields)
{
    WorkspaceConfiguration full = workspace(QStringLiteral("Full"), 3);
    full.lastUsed = utc(2025, 4, 1, 9, 30, 0);
    full.tags = {QStringLiteral("quick-save"), QStringLiteral("ä")};
    full.notes = QStringLiteral("tab\there, quote \" backslash \\ bell \x07");
    WorkspaceConfiguration bare = workspace(QStringLiteral("Bare"), 0);
    bare.windows = {bareWindow()};
    bare.monitors.clear();

    const WorkspaceList list{full, bare};
    const QByteArray first = encoded(list);
    EXPECT_EQ(encoded(list), first);
    const WorkspaceList back = decoded(first);
    EXPECT_EQ(encoded(back), first);
    // Fatal: the lines below index into what came back.
    ASSERT_EQ(back, list);
    // Equality of monitors ignores the frame; check it separately.
    EXPECT_EQ(back[0].monitors[1].frame, QRectF(1512, -200, 2560, 1440));
    EXPECT_EQ(back[0].monitors[1].name, QStringLiteral("Display 1"));
    EXPECT_EQ(back[0].windows[2].context->data.value(QStringLiteral("workingDirectory")),
              QStringLiteral("/home/user/project 2"));

    const WindowInfo& w = back[1].windows[0];
    EXPECT_FALSE(w.bundleIdentifier);
    EXPECT_FALSE(w.spaceId);
    EXPECT_FALSE(w.spaceDetectionMethod);
    EXPECT_FALSE(w.spaceDetectionConfidence);
    EXPECT_FALSE(w.context);
    EXPECT_FALSE(back[1].lastUsed);
    EXPECT_FALSE(back[1].notes);
    const QJsonObject bareWindowJson =
        QJsonDocument::fromJson(first).array()[1].toObject()["windows"].toArray()[0].toObject();
    for (const char* key : {"bundleIdentifier", "spaceId", "spaceDetectionMethod", "spaceDetectionConfidence",
                            "context", "lastUsed", "notes"})
        EXPECT_FALSE(bareWindowJson.contains(QLatin1String(key))) << key;
    EXPECT_FALSE(first.contains("null"));
}

TEST(WorkspaceCodec, SortsKeysByUtf8BytesEvenOutsideTheBasicPlane)
{
    WorkspaceConfiguration c = workspace(QStringLiteral("Keys"), 1);
    // UTF-16 order would put the emoji (a surrogate pair) before U+FFFD.
    c.windows[0].context->data = {{QStringLiteral("z"), "1"}, {QString::fromUtf8("é"), "2"},
                                  {QString::fromUtf8("\xEF\xBF\xBD"), "3"}, {QString::fromUtf8("😀"), "4"}};
    const QByteArray json = encoded({c});
    const qsizetype z = json.indexOf("\"z\" :"), e = json.indexOf("\"é\" :");
    const qsizetype replacement = json.indexOf("\"\xEF\xBF\xBD\" :"), emoji = json.indexOf("\"😀\" :");
    EXPECT_LT(z, e);
    EXPECT_LT(e, replacement);
    EXPECT_LT(replacement, emoji);
    const WorkspaceList back = decoded(json);
    ASSERT_EQ(back.size(), 1);
    ASSERT_EQ(back[0].windows.size(), 1);
    ASSERT_TRUE(back[0].windows[0].context);
    EXPECT_EQ(back[0].windows[0].context->data, c.windows[0].context->data);
}

TEST(WorkspaceCodec, RefusesToWriteNumbersJsonCannotHold)
{
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        WorkspaceConfiguration c = workspace(QStringLiteral("NaN"), 1);
        c.windows[0].frame.setWidth(bad);
        QString error;
        EXPECT_FALSE(WorkspaceCodec::encode({c}, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    WorkspaceConfiguration undated = workspace(QStringLiteral("No date"), 0);
    undated.createdAt = QDateTime();
    EXPECT_FALSE(WorkspaceCodec::encode({undated}));
}

TEST(WorkspaceCodec, WasOnScreenDefaultsToTrueWhenAbsent)
{
    WorkspaceConfiguration c = workspace(QStringLiteral("S"), 2);
    c.windows[0].wasOnScreen = false;
    c.windows[1].wasOnScreen = false;
    QJsonArray file = QJsonDocument::fromJson(encoded({c})).array();
    QJsonObject ws = file[0].toObject();
    QJsonArray windows = ws["windows"].toArray();
    QJsonObject first = windows[0].toObject();
    first.remove(QStringLiteral("wasOnScreen"));
    windows[0] = first;
    ws["windows"] = windows;
    file[0] = ws;

    const WorkspaceList back = decoded(QJsonDocument(file).toJson());
    ASSERT_EQ(back.size(), 1);
    ASSERT_EQ(back[0].windows.size(), 2);
    EXPECT_TRUE(back[0].windows[0].wasOnScreen);
    EXPECT_FALSE(back[0].windows[1].wasOnScreen);
}

// One change to an otherwise valid file, at one of its object levels.
enum class Level { workspace, window, monitor, context };
struct Edit {
    const char* what;
    Level level;
    const char* key;
    QJsonValue value;  // Undefined removes the key
};

QByteArray editedFile(const Edit& edit)
{
    QJsonArray file = QJsonDocument::fromJson(encoded({workspace(QStringLiteral("E"), 1)})).array();
    QJsonObject ws = file[0].toObject();
    QJsonArray windows = ws["windows"].toArray();
    QJsonArray monitors = ws["monitors"].toArray();
    QJsonObject window = windows[0].toObject();
    QJsonObject monitor = monitors[0].toObject();
    QJsonObject context = window["context"].toObject();
    QJsonObject* target = edit.level == Level::workspace ? &ws
        : edit.level == Level::window                   ? &window
        : edit.level == Level::monitor                  ? &monitor
                                                        : &context;
    if (edit.value.isUndefined())
        target->remove(QLatin1String(edit.key));
    else
        target->insert(QLatin1String(edit.key), edit.value);
    window["context"] = context;
    windows[0] = window;
    monitors[0] = monitor;
    ws["windows"] = windows;
    ws["monitors"] = monitors;
    file[0] = ws;
    return QJsonDocument(file).toJson();
}

TEST(WorkspaceCodec, AMissingOrMistypedRequiredKeyFailsTheWholeFile)
{
    const QJsonValue removed(QJsonValue::Undefined);
    const Edit edits[] = {
        {"monitor without resolutionHeight", Level::monitor, "resolutionHeight", removed},
        {"fractional monitor index", Level::monitor, "index", 1.5},
        {"isPrimary as a number", Level::monitor, "isPrimary", 1},
        {"scaleFactor as text", Level::monitor, "scaleFactor", "2"},
        {"window without frameX", Level::window, "frameX", removed},
        {"screen as text", Level::window, "screen", "0"},
        {"timestamp with fractional seconds", Level::window, "timestamp", "2025-03-01T17:42:05.123Z"},
        {"timestamp without Z", Level::window, "timestamp", "2025-03-01T17:42:05"},
        {"createdAt with an offset", Level::workspace, "createdAt", "2025-03-01T17:42:05+01:00"},
        {"createdAt on a day that does not exist", Level::workspace, "createdAt", "2025-02-30T10:00:00Z"},
        {"id that is no UUID", Level::workspace, "id", "not-a-uuid"},
        {"id in braces", Level::workspace, "id", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"},
        {"tags with a number", Level::workspace, "tags", QJsonArray{"a", 1}},
        {"workspace without tags", Level::workspace, "tags", removed},
        {"optional notes of the wrong type", Level::workspace, "notes", 5},
        {"fractional spaceId", Level::window, "spaceId", 2.5},
        {"wasOnScreen as text", Level::window, "wasOnScreen", "yes"},
        {"unknown context type", Level::context, "type", "shell"},
        {"context data with a number", Level::context, "data", QJsonObject{{"workingDirectory", 1}}},
        {"context without detectionQuality", Level::context, "detectionQuality", removed},
    };
    for (const Edit& edit : edits) {
        QString error;
        EXPECT_FALSE(WorkspaceCodec::decode(editedFile(edit), &error)) << edit.what;
        EXPECT_FALSE(error.isEmpty()) << edit.what;
    }
}

TEST(WorkspaceCodec, TheErrorNamesThePlaceAndTheFirstBadKey)
{
    const Edit edits[] = {
        {"screen as text", Level::window, "screen", "0"},
        {"context without type", Level::context, "type", QJsonValue::Undefined},
        {"monitor without name", Level::monitor, "name", QJsonValue::Undefined},
        {"createdAt with fractions", Level::workspace, "createdAt", "2025-03-01T17:42:05.5Z"},
    };
    const char* expected[] = {
        "workspace 0, window 0: the value of \"screen\" has the wrong type",
        "workspace 0, window 0, context: the key \"type\" is missing",
        "workspace 0, monitor 0: the key \"name\" is missing",
        "workspace 0: \"createdAt\" is not a UTC date of the form 2025-03-01T17:42:05Z",
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        QString error;
        EXPECT_FALSE(WorkspaceCodec::decode(editedFile(edits[i]), &error));
        EXPECT_EQ(error, QString::fromUtf8(expected[i])) << edits[i].what;
    }
}

TEST(WorkspaceCodec, ToleratesUnknownKeysNullOptionalsAndLowerCaseUuids)
{
    const Edit edits[] = {
        {"unknown workspace key", Level::workspace, "colour", "blue"},
        {"unknown window key", Level::window, "layer", 3},
        {"unknown monitor key", Level::monitor, "refreshRate", 120},
        {"null optional", Level::window, "bundleIdentifier", QJsonValue::Null},
        {"lower-case uuid", Level::monitor, "id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
    };
    for (const Edit& edit : edits) {
        QString error;
        const auto list = WorkspaceCodec::decode(editedFile(edit), &error);
        ASSERT_TRUE(list) << edit.what << ": " << error.toStdString();
        EXPECT_EQ(list->size(), 1) << edit.what;
    }
    const auto withNull = WorkspaceCodec::decode(editedFile(edits[3]));
    ASSERT_TRUE(withNull && withNull->size() == 1 && withNull->at(0).windows.size() >= 1);
    EXPECT_FALSE(withNull->at(0).windows[0].bundleIdentifier);
}

TEST(WorkspaceCodec, RejectsFilesThatAreNoArrayOfWorkspaces)
{
    for (const QByteArray& bad : {QByteArray("{not json"), QByteArray("{}"), QByteArray("[1]"), QByteArray("")}) {
        QString error;
        EXPECT_FALSE(WorkspaceCodec::decode(bad, &error)) << bad.constData();
        EXPECT_FALSE(error.isEmpty());
    }
    const auto empty = WorkspaceCodec::decode("[]");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0);
}

TEST(WorkspaceConfiguration, DerivedTexts)
{
    struct Case {
        QList<QSizeF> resolutions;
        int windows;
        QString setup;
        QString summary;
    };
    const Case cases[] = {
        {{QSizeF(1512, 982)}, 1, QString::fromUtf8("Single Monitor (1512×982)"), "1 windows across 1 monitor(s)"},
        {{QSizeF(1920.7, 1080)}, 0, QString::fromUtf8("Single Monitor (1920×1080)"), "0 windows across 1 monitor(s)"},
        {{QSizeF(1, 1), QSizeF(1, 1)}, 14, "2 Monitors", "14 windows across 2 monitor(s)"},
        {{QSizeF(1, 1), QSizeF(1, 1), QSizeF(1, 1)}, 2, "3 Monitors", "2 windows across 3 monitor(s)"},
        {{}, 0, "0 Monitors", "0 windows across 0 monitor(s)"},
    };
    for (const Case& c : cases) {
        WorkspaceConfiguration w = workspace("D", c.windows);
        w.monitors.clear();
        for (const QSizeF& size : c.resolutions)
            w.monitors.append(monitor(w.monitors.size(), QRectF(QPointF(0, 0), size)));
        EXPECT_EQ(w.monitorSetupDescription(), c.setup);
        EXPECT_EQ(w.summary(), c.summary);
    }
}

TEST(MonitorInfo, EqualityIgnoresFramePrimaryScaleAndName)
{
    const MonitorInfo a = monitor(0, QRectF(0, 0, 1920, 1080), true);
    MonitorInfo b = a;
    b.name = QStringLiteral("Other");
    b.isPrimary = false;
    b.frame.moveTo(100, 100);
    b.scaleFactor = 1;
    EXPECT_EQ(a, b);
    b.resolution.setHeight(1200);
    EXPECT_NE(a, b);
    MonitorInfo c = a;
    c.id = QUuid::createUuid();
    EXPECT_NE(a, c);
}

TEST(WorkspaceError, Descriptions)
{
    using E = WorkspaceError;
    EXPECT_EQ(E::saveFailed("Disk full").description(), "Failed to save workspace: Disk full");
    EXPECT_EQ(E::loadFailed("Bad data").description(), "Failed to load workspace: Bad data");
    EXPECT_EQ(E::restoreFailed("Monitor setup mismatch. Score: 42.0%").description(),
              "Failed to restore workspace: Monitor setup mismatch. Score: 42.0%");
    EXPECT_EQ(E::accessibilityPermissionDenied().description(),
              "Accessibility permission is required to manage windows. Please grant access in System Settings > "
              "Privacy & Security > Accessibility.");
    EXPECT_EQ(E::noWindowsFound().description(), "No windows found to save. Please open some applications first.");
    EXPECT_EQ(E::invalidWorkspaceName().description(), "Please provide a valid workspace name.");
    EXPECT_EQ(E::workspaceNotFound().description(), "The requested workspace could not be found.");
}

} // namespace

#pragma once

#include "platform/linux/time/SystemClock.h"
#include "platform/linux/gio/GioApplicationLauncher.h"
#include "platform/linux/gui/QtScreenSource.h"
#include "platform/linux/proc/ProcProcessTable.h"
#include "platform/linux/x11/X11KeystrokeSender.h"
#include "platform/linux/x11/X11WindowSystem.h"
#include "workspaces/WorkspaceServices.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct _XDisplay;

// The real desktop of the test session: an X connection of the test's own, the
// Linux services over it, and outside programs (xterm, xclock) that are ended
// with the test. Desktop entries come from a private XDG_DATA_DIRS (see
// DesktopFixture.cpp), set before GIO is first used.
class DesktopFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts a program in dir (empty: inherited) with a UTF-8 locale.
    qint64 start(const QString& program, const QStringList& arguments, const QString& dir = {});
    // The managed window of pid (or, for pid 0, the first new window whose
    // instance name is given), waited for with a bound.
    std::optional<SystemWindow> waitForWindow(const std::function<bool(const SystemWindow&)>& matches);
    std::optional<SystemWindow> waitForWindowOfPid(qint64 pid);
    std::optional<SystemWindow> waitForWindowNamed(const QString& instanceName);
    // Waits until the window's frame and desktop settle on the expected values.
    bool waitForPlacement(quint64 id, const QRect& frame, std::optional<qint64> desktop);
    // Ends the client owning the window (for programs started outside start()).
    void killClient(quint64 id);

    static QString applicationsDir();

    // Two xterms running bash, one started in a folder whose name holds a space,
    // an apostrophe and "ä", and an xclock.
    struct Scene {
        QString oddDir;
        QString plainDir;
        qint64 oddPid = 0;
        qint64 plainPid = 0;
        SystemWindow odd;
        SystemWindow plain;
        SystemWindow clock;
    };
    // False when a program did not start or show its window in time.
    bool startScene(Scene& scene);

    _XDisplay* display = nullptr;
    std::unique_ptr<X11WindowSystem> windowSystem;
    QtScreenSource screens;
    GioApplicationLauncher launcher;
    ProcProcessTable processes;
    SystemClock clock;
    std::unique_ptr<X11KeystrokeSender> keystrokes;
    std::optional<WorkspaceServices> services;

private:
    QTemporaryDir sceneDir_;
    std::vector<std::unique_ptr<QProcess>> programs_;
    std::vector<quint64> clientsToKill_;
};

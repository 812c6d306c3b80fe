#pragma once

// Header-only so the support library does not link the workspaces library.
#include "tests/support/FakeApplicationLauncher.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeTerminalServices.h"
#include "tests/support/FakeWindowSystem.h"
#include "platform/ScreenSource.h"
#include "workspaces/WorkspaceServices.h"

// Every platform service of the workspace logic as an in-memory fake.
struct FakeWorkspaceServices {
    class Screens final : public ScreenSource {
    public:
        QList<ScreenDescription> list{{QRect(0, 0, 1920, 1080), true, 1.0, QStringLiteral("Fake")}};
        std::function<void()> onChange;
        QList<ScreenDescription> screens() override { return list; }
        void setChangeHandler(std::function<void()> handler) override { onChange = std::move(handler); }
        // Replaces the displays and reports the change as the platform would.
        void change(QList<ScreenDescription> displays)
        {
            list = std::move(displays);
            if (onChange)
                onChange();
        }
    };

    FakeWindowSystem windowSystem;
    Screens screens;
    FakeApplicationLauncher launcher;
    FakeProcessTable processes;
    RecordingKeystrokeSender keystrokes;
    FakeClock clock;

    WorkspaceServices services() { return {windowSystem, screens, launcher, processes, keystrokes, clock}; }
};

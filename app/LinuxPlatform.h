#pragma once

#include "app/AppServices.h"
#include "platform/AudioFileInput.h"
#include "platform/SpeechRecognizer.h"

#include <memory>

class AppSettings;

// Owns the real Linux implementation of every platform service, one of each
// (one key store, one X11 connection shared by every X11 service), and builds
// the feature bundles from them: for the tray application and for every
// command-line mode alike. Made after the Q(Core)Application; main thread only.
class LinuxPlatform {
public:
    explicit LinuxPlatform(AppSettings& settings);
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    AppServices services();

    // For the command-line modes, which need no desktop session.
    static AudioFiles audioFiles();
    // WAYLAND_DISPLAY is set or XDG_SESSION_TYPE says wayland.
    static bool isWaylandSession();
    // What the workspaces cannot do on a Wayland desktop, in plain words.
    static QString waylandWorkspaceLimit();
    // Before the application object exists: on a Wayland desktop with XWayland the
    // windows run through XWayland (they float, keep to every desktop and place
    // the overlay as on X11), unless QT_QPA_PLATFORM chooses. True when chosen.
    static bool preferXWayland();
    static std::unique_ptr<SpeechRecognizerFactory> onDeviceRecognizers();

private:
    struct Parts;
    AppSettings& settings_;
    std::unique_ptr<Parts> parts_;
};

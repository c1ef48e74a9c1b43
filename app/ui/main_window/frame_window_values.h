#pragma once
// Purpose: the main window's own saved values: where it is and how large (saved once a move or
//          resize has come to rest), whether it is maximized, and the proportions of its split
//          panes. Each change is stored in the settings and saved at once.
// Threads: the user-interface thread only (asserted).
// Owns: the timer that waits for a move to come to rest; the window, the hub and the saver are
//       the frame's and outlive it.

#include "platform/contract.h"
#include "settings/settings_hub.h"

#include <QTimer>

#include <functional>

class QMainWindow;

namespace ui {

class SettingsSaver;

class FrameWindowValues {
public:
    FrameWindowValues(QMainWindow& window, settings::SettingsHub& hub, SettingsSaver& saver);
    FrameWindowValues(const FrameWindowValues&) = delete;
    FrameWindowValues& operator=(const FrameWindowValues&) = delete;

    // Moves and sizes the window as stored (the default where that is off the screen) and
    // maximizes it when it was.
    void PlaceWindow();
    // Changes of the window are saved from the end of its creation to its stop sequence only.
    void StartSaving();
    void StopSaving();
    // The window moved or was resized.
    void WindowMoved();
    // The window was maximized, restored or minimized.
    void WindowStateChanged();
    // Stores and saves a split pane's proportion `field` through `save`.
    std::function<void(double)> ProportionSaver(double settings::SettingsState::*field,
                                                bool (SettingsSaver::*save)(double));

private:
    enum class Saving { Off, On };

    void SaveWindowPosIfChanged();

    platform::OwnerThread owner_;
    QMainWindow& window_;
    settings::SettingsHub& hub_;
    SettingsSaver& saver_;
    QTimer windowPosTimer_;
    Saving saving_ = Saving::Off;
};

}  // namespace ui

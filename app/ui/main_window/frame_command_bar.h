#pragma once
// Purpose: the main frame's menu bar and toolbar. Each command is an action of the menu, and the
//          toolbar buttons (which have texts of their own) click through to the same handlers;
//          Refresh enables and checks both from the settings, the capture thread and the snapshot
//          request.
// Threads: the user-interface thread only (asserted).
// Owns: nothing: the actions, the menus, the toolbar, its buttons and the camera button's
//       drop-down menu belong to the window; the handlers run on the window's thread.

#include "app/ui/main_window/frame_rules.h"
#include "platform/contract.h"
#include "settings/settings_hub.h"

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QToolButton;

namespace ui {

// The commands of the menu bar.
struct FrameCommands {
    QAction* settings = nullptr;
    QAction* exit = nullptr;
    QAction* start = nullptr;
    QAction* stop = nullptr;
    QAction* framedFace = nullptr;  // checkable
    QAction* snapshot = nullptr;    // checkable: pressed while a snapshot is pending
    QAction* database = nullptr;
    QAction* about = nullptr;
};

// The toolbar's buttons, left to right.
struct FrameButtons {
    QToolButton* chooseCamera = nullptr;  // opens the camera choice menu
    QToolButton* start = nullptr;
    QToolButton* stop = nullptr;
    QToolButton* snapshot = nullptr;  // checkable
    QToolButton* database = nullptr;
    QToolButton* settings = nullptr;
};

// What each command does; the camera choice has a toolbar button only.
struct FrameCommandHandlers {
    std::function<void()> settings;
    std::function<void()> exit;
    std::function<void()> start;
    std::function<void()> stop;
    std::function<void()> framedFace;
    std::function<void()> snapshot;
    std::function<void()> database;
    std::function<void()> about;
    std::function<void()> chooseCamera;
};

class FrameCommandBar {
public:
    // Adds the menus to the window's menu bar and the toolbar to its top.
    FrameCommandBar(QMainWindow& window, const settings::SettingsHub& hub, const FrameCommandHandlers& handlers);
    FrameCommandBar(const FrameCommandBar&) = delete;
    FrameCommandBar& operator=(const FrameCommandBar&) = delete;

    const FrameCommands& Commands() const { return commands_; }
    const FrameButtons& Buttons() const { return buttons_; }
    // What the camera button drops down; the camera choice fills it.
    QMenu& CameraMenu() const { return *cameraMenu_; }

    // Enables and checks the commands and buttons for the current settings, the capture thread
    // and the snapshot request; returns the state shown.
    ToolbarState Refresh(bool snapshotPending);

private:
    void CreateMenu(QMainWindow& window, const FrameCommandHandlers& handlers);
    void CreateToolbar(QMainWindow& window, const FrameCommandHandlers& handlers);

    platform::OwnerThread owner_;
    const settings::SettingsHub& hub_;
    FrameCommands commands_;
    FrameButtons buttons_;
    QMenu* cameraMenu_ = nullptr;
};

}  // namespace ui

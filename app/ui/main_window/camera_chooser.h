#pragma once
// Purpose: which camera is the current one: the choice menu under the toolbar's camera button, a
//          camera picked from it, the camera stored at start-up and what applied settings do to
//          the current camera (a changed list may rename, move, restart or lose it). A change is
//          stored in the settings, saved and shown in the camera panel's title.
// Threads: the user-interface thread only (asserted).
// Owns: the choice menu's items; the menu, the button, the panel, the camera commands, the hub
//       and the saver are the frame's and outlive it.

#include "app/ui/settings_sheet/settings_apply.h"
#include "platform/contract.h"
#include "settings/settings_hub.h"

#include <functional>

class QMenu;
class QToolButton;

namespace camera {
class CameraControl;
}

namespace ui {

class CameraPanelWidget;
class SettingsSaver;

// Whether `index` names a camera in use in `list`.
bool CameraIndexValid(const settings::CameraList& list, int index);

// What a change of the current camera asks of the frame.
struct CameraChooserCalls {
    std::function<void()> refreshToolbar;
    // Starts the (new) current camera once the current event has been handled.
    std::function<void()> postStart;
};

class CameraChooser {
public:
    CameraChooser(settings::SettingsHub& hub, SettingsSaver& saver, CameraPanelWidget& panel,
                  camera::CameraControl& camera, QToolButton& button, QMenu& menu, CameraChooserCalls calls);
    CameraChooser(const CameraChooser&) = delete;
    CameraChooser& operator=(const CameraChooser&) = delete;

    // The camera button: drops the choice menu down while there are cameras.
    void OfferChoice();
    // A camera picked from the choice menu: the current one is left alone, one beyond the list
    // deselects; a running camera is stopped and the new one started.
    void Choose(int index);
    void SettingsApplied(const ApplyResult& applied);
    // At start-up: shows the stored current camera, or that none is chosen.
    void SelectSavedCamera();

private:
    void PopulateMenu();
    // Saves and makes `index` the current camera (-1: none) after stopping the running one.
    void MakeCameraCurrent(int index);

    platform::OwnerThread owner_;
    settings::SettingsHub& hub_;
    SettingsSaver& saver_;
    CameraPanelWidget& panel_;
    camera::CameraControl& camera_;
    QToolButton& button_;
    QMenu& menu_;
    CameraChooserCalls calls_;
};

}  // namespace ui

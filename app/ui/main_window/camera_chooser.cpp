#include "app/ui/main_window/camera_chooser.h"

#include "app/camera/camera_work.h"
#include "app/ui/kit/queued_call.h"
#include "app/ui/main_window/camera_panel.h"
#include "app/ui/main_window/frame_rules.h"
#include "app/ui/main_window/settings_saver.h"
#include "platform/fixedtext.h"
#include "settings/settings_state.h"

#include <QActionGroup>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace ui {

bool CameraIndexValid(const settings::CameraList& list, int index) {
    return index >= 0 && index < int(list.Count) && index < settings::kMaxCameras && list.Cameras[index].InUse != 0;
}

CameraChooser::CameraChooser(settings::SettingsHub& hub, SettingsSaver& saver, CameraPanelWidget& panel,
                             camera::CameraControl& camera, QToolButton& button, QMenu& menu, CameraChooserCalls calls)
    : hub_(hub), saver_(saver), panel_(panel), camera_(camera), button_(button), menu_(menu), calls_(std::move(calls)) {
    QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] { PopulateMenu(); });
}

void CameraChooser::OfferChoice() {
    OSTROVID_ASSERT(owner_.IsCurrent(), "the camera is chosen on the user-interface thread");
    const int count = int(hub_.Get(&settings::SettingsState::cameraList)->Count);
    if (count > 0) button_.showMenu();
}

void CameraChooser::PopulateMenu() {
    menu_.clear();
    auto* group = new QActionGroup(&menu_);
    group->setExclusive(true);
    const settings::SettingsSnapshot snapshot = hub_.Snapshot();
    const settings::SettingsState& s = *snapshot;
    const int count = std::min(int(s.cameraList.Count), settings::kMaxCameras);
    for (int i = 0; i < count; ++i) {
        QAction* action = menu_.addAction(platform::FromFixed(s.cameraList.Cameras[i].Name));
        action->setData(i);
        action->setCheckable(true);
        action->setChecked(i == s.CurrentCameraIndex);
        group->addAction(action);
        // Chosen once the menu has closed: the choice may wait for the running camera to stop.
        QObject::connect(action, &QAction::triggered, &menu_,
                         [this, i] { PostCall(&menu_, [this, i] { Choose(i); }); });
    }
}

void CameraChooser::Choose(int index) {
    OSTROVID_ASSERT(owner_.IsCurrent(), "the camera is chosen on the user-interface thread");
    const settings::SettingsSnapshot s = hub_.Snapshot();
    const CameraChoice choice =
        DecideCameraChoice(s->CurrentCameraIndex, index, int(s->cameraList.Count), camera::CameraThreadExists());
    if (choice.kind == CameraChoice::Nothing) return;
    MakeCameraCurrent(choice.kind == CameraChoice::Select ? choice.index : -1);
    calls_.refreshToolbar();
    if (choice.restart) calls_.postStart();
}

void CameraChooser::MakeCameraCurrent(int index) {
    saver_.SaveCurrentCameraIndex(index);
    camera_.StopCamera(false);
    QString name;
    hub_.Update([index, &name](settings::SettingsState& s) {
        s.CurrentCameraIndex = index;
        if (index >= 0) name = platform::FromFixed(s.cameraList.Cameras[index].Name);
    });
    panel_.SetTitle(name);
    if (index < 0) panel_.ShowNoCamera();
}

void CameraChooser::SettingsApplied(const ApplyResult& applied) {
    OSTROVID_ASSERT(owner_.IsCurrent(), "settings are applied on the user-interface thread");
    const int previous = applied.previousCameraIndex;
    const bool chosen = CameraIndexValid(applied.previousCameras, previous);
    const std::shared_ptr<const settings::CameraList> newList = hub_.Get(&settings::SettingsState::cameraList);
    const bool running = camera::CameraThreadExists();
    const CameraDecision decision = DecideCurrentCamera(
        applied.plan, chosen ? applied.previousCameras.Cameras[previous] : settings::CameraDescriptor{},
        chosen ? previous : -1, running, *newList);
    switch (decision.outcome) {
    case CameraOutcome::Unaffected:
        break;
    case CameraOutcome::Deselect:
        MakeCameraCurrent(-1);
        break;
    case CameraOutcome::FoundIdle:
        if (decision.indexMoved) {
            hub_.Update([&decision](settings::SettingsState& s) { s.CurrentCameraIndex = decision.index; });
            saver_.SaveCurrentCameraIndex(decision.index);
        }
        panel_.SetTitle(decision.name);
        break;
    case CameraOutcome::FoundRunning:
        MakeCameraCurrent(-1);
        MakeCameraCurrent(decision.index);
        calls_.postStart();
        break;
    case CameraOutcome::Lost:
        MakeCameraCurrent(-1);
        if (decision.index >= 0) {
            MakeCameraCurrent(decision.index);
            if (running) calls_.postStart();
        }
        break;
    }
    calls_.refreshToolbar();
}

void CameraChooser::SelectSavedCamera() {
    OSTROVID_ASSERT(owner_.IsCurrent(), "the camera is chosen on the user-interface thread");
    QString name;
    bool selected = false;
    {
        const settings::SettingsSnapshot s = hub_.Snapshot();
        if (CameraIndexValid(s->cameraList, s->CurrentCameraIndex)) {
            selected = true;
            name = platform::FromFixed(s->cameraList.Cameras[s->CurrentCameraIndex].Name);
        }
    }
    panel_.SetTitle(name);
    if (!selected) panel_.ShowNoCamera();
    calls_.refreshToolbar();
}

}  // namespace ui

#include "app/ui/main_window/held_settings_saver.h"

#include "platform/contract.h"

#include <utility>

namespace ui {

namespace {

// Keeps `value` while held; otherwise sends it at once.
template <typename Value, typename Send>
bool SaveOrKeep(bool held, std::optional<Value>& kept, const Value& value, Send send) {
    if (!held) return send(value);
    kept = value;
    return true;
}

// Sends what was kept and forgets it.
template <typename Value, typename Send>
void SendKept(std::optional<Value>& kept, Send send) {
    if (!kept) return;
    const Value value = *std::exchange(kept, std::nullopt);
    send(value);
}

}  // namespace

HeldSettingsSaver::HeldSettingsSaver(SettingsSaver& target) : target_(target) {}

void HeldSettingsSaver::CheckThread() const {
    OSTROVID_ASSERT(std::this_thread::get_id() == owner_, "the window's saves are made on its own thread");
}

void HeldSettingsSaver::Hold() {
    CheckThread();
    held_ = true;
}

void HeldSettingsSaver::Release() {
    CheckThread();
    held_ = false;
    SendKept(windowPos_, [this](const settings::WindowPos& v) { return target_.SaveWindowPos(v); });
    SendKept(maximized_, [this](int32_t v) { return target_.SaveMaximized(v); });
    SendKept(panelDiv_, [this](double v) { return target_.SavePanelDivProportion(v); });
    SendKept(leftPanelDiv_, [this](double v) { return target_.SaveLeftPanelDivProportion(v); });
    SendKept(viewFeatures_,
             [this](const settings::CameraViewFeatures& v) { return target_.SaveCameraViewFeatures(v); });
    SendKept(cameraIndex_, [this](int32_t v) { return target_.SaveCurrentCameraIndex(v); });
}

bool HeldSettingsSaver::SaveWindowPos(const settings::WindowPos& pos) {
    CheckThread();
    return SaveOrKeep(held_, windowPos_, pos,
                      [this](const settings::WindowPos& v) { return target_.SaveWindowPos(v); });
}

bool HeldSettingsSaver::SaveMaximized(int32_t maximized) {
    CheckThread();
    return SaveOrKeep(held_, maximized_, maximized, [this](int32_t v) { return target_.SaveMaximized(v); });
}

bool HeldSettingsSaver::SavePanelDivProportion(double proportion) {
    CheckThread();
    return SaveOrKeep(held_, panelDiv_, proportion, [this](double v) { return target_.SavePanelDivProportion(v); });
}

bool HeldSettingsSaver::SaveLeftPanelDivProportion(double proportion) {
    CheckThread();
    return SaveOrKeep(held_, leftPanelDiv_, proportion,
                      [this](double v) { return target_.SaveLeftPanelDivProportion(v); });
}

bool HeldSettingsSaver::SaveCameraViewFeatures(const settings::CameraViewFeatures& features) {
    CheckThread();
    return SaveOrKeep(held_, viewFeatures_, features,
                      [this](const settings::CameraViewFeatures& v) { return target_.SaveCameraViewFeatures(v); });
}

bool HeldSettingsSaver::SaveCurrentCameraIndex(int32_t index) {
    CheckThread();
    return SaveOrKeep(held_, cameraIndex_, index, [this](int32_t v) { return target_.SaveCurrentCameraIndex(v); });
}

}  // namespace ui

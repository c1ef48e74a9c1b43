#pragma once
// Purpose: keeps the window's own saves back while the settings sheet's saves wait for the
//          service. The channel carries one exchange at a time, so a save of the window's
//          position made meanwhile would stop the window until the sheet's exchange ended; held,
//          only the latest value of each kind is kept and goes out once the hold is released.
// Threads: the user-interface thread only (asserted).
// Owns: the values held back; the saver it forwards to is the caller's and outlives it.

#include "app/ui/main_window/settings_saver.h"

#include <optional>
#include <thread>

namespace ui {

class HeldSettingsSaver final : public SettingsSaver {
public:
    explicit HeldSettingsSaver(SettingsSaver& target);

    // From now on the saves are kept back.
    void Hold();
    // Sends the latest value of each kind kept back, then saves go straight through again.
    void Release();

    // A held save counts as done: it will go out on Release.
    bool SaveWindowPos(const settings::WindowPos& pos) override;
    bool SaveMaximized(int32_t maximized) override;
    bool SavePanelDivProportion(double proportion) override;
    bool SaveLeftPanelDivProportion(double proportion) override;
    bool SaveCameraViewFeatures(const settings::CameraViewFeatures& features) override;
    bool SaveCurrentCameraIndex(int32_t index) override;

private:
    void CheckThread() const;

    SettingsSaver& target_;
    const std::thread::id owner_ = std::this_thread::get_id();
    bool held_ = false;
    std::optional<settings::WindowPos> windowPos_;
    std::optional<int32_t> maximized_;
    std::optional<double> panelDiv_;
    std::optional<double> leftPanelDiv_;
    std::optional<settings::CameraViewFeatures> viewFeatures_;
    std::optional<int32_t> cameraIndex_;
};

}  // namespace ui

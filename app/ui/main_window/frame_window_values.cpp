#include "app/ui/main_window/frame_window_values.h"

#include "app/ui/main_window/frame_rules.h"
#include "app/ui/main_window/settings_saver.h"
#include "settings/settings_state.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <chrono>

namespace ui {

namespace {

bool SameWindowPos(const settings::WindowPos& a, const settings::WindowPos& b) {
    return a.ScreenX == b.ScreenX && a.ScreenY == b.ScreenY && a.Width == b.Width && a.Height == b.Height;
}

}  // namespace

FrameWindowValues::FrameWindowValues(QMainWindow& window, settings::SettingsHub& hub, SettingsSaver& saver)
    : window_(window), hub_(hub), saver_(saver) {
    // A move is saved once it has come to rest.
    windowPosTimer_.setSingleShot(true);
    windowPosTimer_.setInterval(std::chrono::milliseconds(300));
    QObject::connect(&windowPosTimer_, &QTimer::timeout, &windowPosTimer_, [this] { SaveWindowPosIfChanged(); });
}

void FrameWindowValues::PlaceWindow() {
    OSTROVID_ASSERT(owner_.IsCurrent(), "the window is placed on the user-interface thread");
    const settings::SettingsSnapshot s = hub_.Snapshot();
    const settings::WindowPos stored = s->windowPos;
    const bool maximized = s->Maximized != 0;
    QRect screen(0, 0, 1024, 768);
    if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->virtualGeometry();
    const settings::WindowPos pos = CheckedWindowPos(stored, screen);
    window_.move(pos.ScreenX, pos.ScreenY);
    window_.resize(pos.Width, pos.Height);
    if (maximized) window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
}

void FrameWindowValues::StartSaving() { saving_ = Saving::On; }

void FrameWindowValues::StopSaving() {
    saving_ = Saving::Off;
    windowPosTimer_.stop();
}

void FrameWindowValues::WindowMoved() {
    if (saving_ == Saving::On) windowPosTimer_.start();
}

void FrameWindowValues::SaveWindowPosIfChanged() {
    if (window_.isMaximized() || window_.isMinimized() || window_.isFullScreen() || saving_ == Saving::Off) return;
    const settings::WindowPos now{window_.x(), window_.y(), window_.width(), window_.height()};
    // This thread alone changes the window's values: nothing comes between the look and the update.
    if (SameWindowPos(*hub_.Get(&settings::SettingsState::windowPos), now)) return;
    hub_.Update([&now](settings::SettingsState& s) { s.windowPos = now; });
    saver_.SaveWindowPos(now);
}

void FrameWindowValues::WindowStateChanged() {
    OSTROVID_ASSERT(owner_.IsCurrent(), "the window's state changes on the user-interface thread");
    if (saving_ == Saving::Off) return;
    const int32_t maximized = window_.isMaximized() ? 1 : 0;
    if (hub_.Snapshot()->Maximized == maximized) return;
    hub_.Update([maximized](settings::SettingsState& s) { s.Maximized = maximized; });
    saver_.SaveMaximized(maximized);
}

std::function<void(double)> FrameWindowValues::ProportionSaver(double settings::SettingsState::*field,
                                                               bool (SettingsSaver::*save)(double)) {
    return [this, field, save](double proportion) {
        OSTROVID_ASSERT(owner_.IsCurrent(), "a proportion is saved on the user-interface thread");
        hub_.Update([field, proportion](settings::SettingsState& s) { s.*field = proportion; });
        (saver_.*save)(proportion);
    };
}

}  // namespace ui

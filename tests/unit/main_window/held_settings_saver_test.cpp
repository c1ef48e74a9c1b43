// The window's saves held back while the settings sheet's saves wait for the service.

#include "app/ui/main_window/held_settings_saver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorder final : ui::SettingsSaver {
    std::vector<std::string> saves;
    bool SaveWindowPos(const settings::WindowPos& p) override {
        return Record("pos " + std::to_string(p.ScreenX) + "," + std::to_string(p.ScreenY));
    }
    bool SaveMaximized(int32_t m) override { return Record("maximized " + std::to_string(m)); }
    bool SavePanelDivProportion(double p) override { return Record("pad " + std::to_string(int(p * 100))); }
    bool SaveLeftPanelDivProportion(double p) override { return Record("left " + std::to_string(int(p * 100))); }
    bool SaveCameraViewFeatures(const settings::CameraViewFeatures& f) override {
        return Record("framed " + std::to_string(f.FramedFace));
    }
    bool SaveCurrentCameraIndex(int32_t i) override { return Record("camera " + std::to_string(i)); }
    bool Record(std::string what) {
        saves.push_back(std::move(what));
        return false;  // a failed save, so a straight-through result is told apart from a held one
    }
};

TEST(HeldSettingsSaver, SavesGoStraightThroughUnlessHeldAndThenOnlyTheLatestOfEachKindGoesOut) {
    Recorder target;
    ui::HeldSettingsSaver saver(target);

    EXPECT_FALSE(saver.SaveWindowPos({10, 20, 800, 600}));
    EXPECT_FALSE(saver.SaveCurrentCameraIndex(2));
    EXPECT_EQ(target.saves, (std::vector<std::string>{"pos 10,20", "camera 2"}));
    target.saves.clear();

    saver.Hold();
    EXPECT_TRUE(saver.SaveWindowPos({11, 21, 800, 600}));
    EXPECT_TRUE(saver.SaveWindowPos({12, 22, 800, 600}));
    EXPECT_TRUE(saver.SaveMaximized(1));
    EXPECT_TRUE(saver.SavePanelDivProportion(0.4));
    EXPECT_TRUE(saver.SaveLeftPanelDivProportion(0.6));
    EXPECT_TRUE(saver.SaveCameraViewFeatures({0}));
    EXPECT_TRUE(saver.SaveCameraViewFeatures({1}));
    EXPECT_TRUE(saver.SaveCurrentCameraIndex(3));
    EXPECT_TRUE(target.saves.empty());

    saver.Release();
    EXPECT_EQ(target.saves,
              (std::vector<std::string>{"pos 12,22", "maximized 1", "pad 40", "left 60", "framed 1", "camera 3"}));
    target.saves.clear();

    // Released: nothing is sent twice, and the next save goes straight out again.
    saver.Release();
    EXPECT_TRUE(target.saves.empty());
    EXPECT_FALSE(saver.SaveMaximized(0));
    EXPECT_EQ(target.saves, (std::vector<std::string>{"maximized 0"}));
}

}  // namespace

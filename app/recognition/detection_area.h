#pragma once
// Purpose: what part of a frame the face detector scans and how small a face it looks for.
//          The viewport decides it per tick (where something moved, where subjects are, or the
//          whole frame at intervals); the detector scans only that.
// Threads: a value; any thread.
// Owns: its rectangles.

#include <opencv2/core/types.hpp>

#include <cstdint>
#include <vector>

namespace recognition {

// The smallest face looked for. 80 px is the detector's own window, today's behaviour; smaller
// faces are found by enlarging what is scanned first.
enum class MinFaceSize : uint32_t { Px80 = 80, Px60 = 60, Px40 = 40 };

// The stored value as a choice: anything but 60 or 40 is 80.
constexpr MinFaceSize MinFaceSizeFromSetting(uint32_t pixels) {
    if (pixels == 60) return MinFaceSize::Px60;
    if (pixels == 40) return MinFaceSize::Px40;
    return MinFaceSize::Px80;
}

enum class ScanArea { WholeFrame, Regions };

struct DetectionArea {
    ScanArea scan = ScanArea::WholeFrame;
    // With ScanArea::Regions: the rectangles to scan, in frame coordinates (clipped to the frame
    // by the detector, overlaps allowed); none: nothing is scanned.
    std::vector<cv::Rect> regions;
    MinFaceSize minFaceSize = MinFaceSize::Px80;
};

}  // namespace recognition

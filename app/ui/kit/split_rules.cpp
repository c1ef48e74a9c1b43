#include "app/ui/kit/split_rules.h"

#include <algorithm>

namespace ui {

double ClampDivProportion(double proportion) {
    // A damaged store value (NaN) must not freeze a panel at zero width.
    if (!(proportion == proportion)) return kMinDivProportion;
    return std::clamp(proportion, kMinDivProportion, kMaxDivProportion);
}

SplitLayout SplitAt(int extent, double proportion) {
    const int split = int(double(extent) * proportion);
    return {std::max(0, split - 2), split - 2, split + 3};
}

void SplitterDrag::Press(int position, int bandStart) {
    dragging_ = true;
    pressPosition_ = position;
    grabOffset_ = position - bandStart;
    proportionAtPress_ = proportion_;
}

bool SplitterDrag::Move(int position, int extent) {
    // A press without a move leaves the proportion exactly as it was.
    if (!dragging_ || position == pressPosition_ || extent <= kSplitterBand) return false;
    const double next = ClampDivProportion(double(position - grabOffset_) / double(extent - kSplitterBand));
    if (next == proportion_) return false;
    proportion_ = next;
    return true;
}

bool SplitterDrag::Finish() {
    if (!dragging_) return false;
    dragging_ = false;
    return proportion_ != proportionAtPress_;
}

}  // namespace ui

#pragma once
// The rules of a split pane without a display: the proportion's range, where the band and the
// two panels sit, and a drag of the band. The widget asks these and only applies the answers.

namespace ui {

constexpr double kMinDivProportion = 0.3;
constexpr double kMaxDivProportion = 0.7;
constexpr int kSplitterBand = 5;

double ClampDivProportion(double proportion);

// One side of a split of `extent` pixels: the first panel ends 2 pixels before the split
// point, the 5-pixel band follows, the second panel starts 3 pixels after it.
struct SplitLayout {
    int firstLength = 0;
    int bandStart = 0;
    int secondStart = 0;
};
SplitLayout SplitAt(int extent, double proportion);

// A drag of a splitter band: the proportion follows the mouse, kept within 0.3..0.7; it is
// saved at the end of the drag only when it changed.
class SplitterDrag {
public:
    explicit SplitterDrag(double proportion) : proportion_(ClampDivProportion(proportion)) {}

    double Proportion() const { return proportion_; }
    bool Dragging() const { return dragging_; }

    // Mouse pressed at `position` (along the split axis) inside the band starting at bandStart.
    void Press(int position, int bandStart);
    // True when the proportion changed (lay out again).
    bool Move(int position, int extent);
    // The end of a drag (release, or the application lost activation): true when the
    // proportion differs from the one at the press and has to be saved.
    bool Finish();
    // Outside a drag: a proportion set from elsewhere.
    void Set(double proportion) { proportion_ = ClampDivProportion(proportion); }

private:
    double proportion_;
    double proportionAtPress_ = 0;
    int pressPosition_ = 0;
    int grabOffset_ = 0;
    bool dragging_ = false;
};

}  // namespace ui

#pragma once
// Pictures of the engine (OpenCV matrices) as Qt images, for any widget that shows one.

#include <QImage>
#include <opencv2/core/mat.hpp>

namespace ui {

// BGR or gray matrix as a QImage that owns its pixels; null for other types.
QImage ImageFromMat(const cv::Mat& picture);

}  // namespace ui

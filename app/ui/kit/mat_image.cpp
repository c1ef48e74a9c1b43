#include "app/ui/kit/mat_image.h"

namespace ui {

QImage ImageFromMat(const cv::Mat& picture) {
    if (picture.empty() || picture.depth() != CV_8U) return {};
    if (picture.channels() == 3) {
        return QImage(picture.data, picture.cols, picture.rows, int(picture.step), QImage::Format_BGR888).copy();
    }
    if (picture.channels() == 1) {
        return QImage(picture.data, picture.cols, picture.rows, int(picture.step), QImage::Format_Grayscale8).copy();
    }
    if (picture.channels() == 4) {
        return QImage(picture.data, picture.cols, picture.rows, int(picture.step), QImage::Format_ARGB32).copy();
    }
    return {};
}

}  // namespace ui

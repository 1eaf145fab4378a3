// The ring of rows behind RowWindow.
#include "analysis/rowwindow.h"

#include <algorithm>

#include "ramimg/image.h"

namespace quib::analysis {

RowWindow::RowWindow(RAMIMG *img, int band, const Shape &shape)
    : img_(img), band_(band), shape_(shape),
      rows_(std::size_t(std::max(shape.above, 0)) + std::size_t(std::max(shape.below, 0)) + 1),
      stride_(std::size_t(std::max(shape.padLeft, 0)) + std::size_t(std::max(shape.width, 0)) +
              std::size_t(std::max(shape.padRight, 0)))
{
    shape_.above = std::max(shape_.above, 0);
    shape_.below = std::max(shape_.below, 0);
    shape_.padLeft = std::max(shape_.padLeft, 0);
    shape_.padRight = std::max(shape_.padRight, 0);
    shape_.width = std::max(shape_.width, 0);
    ring_.assign(rows_ * stride_, 0.0f);
}

// Reads image row y (or the row the border rule puts there) into its slot,
// then fills the padding.
void RowWindow::load(int y)
{
    float *slot = ring_.data() + slotOf(y) * stride_;
    const int rows = shape_.rows >= 0 ? std::min(shape_.rows, img_->def.rows) : img_->def.rows;
    const int columns = img_->def.columns;
    int source = y;
    bool zero = false;
    if (y < 0 || y >= rows) {
        if (shape_.border == Border::Zero || rows <= 0)
            zero = true;
        else
            source = std::clamp(y, 0, rows - 1);
    }
    std::fill(slot, slot + stride_, 0.0f);
    if (zero || columns <= 0)
        return;
    // The part of [x0 - padLeft, x0 + width + padRight) inside the image.
    const long long first = (long long)shape_.x0 - shape_.padLeft;
    const long long end = (long long)shape_.x0 + shape_.width + shape_.padRight;
    const long long in0 = std::max<long long>(first, 0), in1 = std::min<long long>(end, columns);
    if (in1 > in0) {
        float *dst = slot + (in0 - first);
        ramimg::readFloatSpan(img_, source, int(in0), int(in1 - in0), band_, dst, shape_.palette);
    }
    if (shape_.border == Border::Replicate) {
        // Columns beyond the image repeat its first and last columns.
        const long long leftOut = std::min<long long>(std::max<long long>(0 - first, 0), (long long)stride_);
        const long long rightIn = std::max<long long>(columns - first, 0);
        if (in1 > in0) {
            std::fill(slot, slot + leftOut, slot[leftOut]);
            if (rightIn < (long long)stride_)
                std::fill(slot + rightIn, slot + stride_, slot[rightIn - 1]);
        } else {
            // The window lies wholly beside the image: the nearest column.
            float edge;
            int col = end <= 0 ? 0 : columns - 1;
            ramimg::readFloatSpan(img_, source, col, 1, band_, &edge, shape_.palette);
            std::fill(slot, slot + stride_, edge);
        }
    }
}

void RowWindow::moveTo(int y)
{
    if (filled_ && y == centre_)
        return;
    if (filled_ && y == centre_ + 1) {
        centre_ = y;
        load(y + shape_.below);
        return;
    }
    centre_ = y;
    for (int dy = -shape_.above; dy <= shape_.below; dy++)
        load(y + dy);
    filled_ = true;
}

}  // namespace quib::analysis

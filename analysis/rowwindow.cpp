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

// Reads image row source into a slot and fills the columns beyond the
// image by the border rule.
void RowWindow::readRow(int source, float *slot)
{
    const int columns = img_->def.columns;
    std::fill(slot, slot + stride_, 0.0f);
    if (columns <= 0)
        return;
    // The part of [x0 - padLeft, x0 + width + padRight) inside the image.
    const long long first = (long long)shape_.x0 - shape_.padLeft;
    const long long end = (long long)shape_.x0 + shape_.width + shape_.padRight;
    const long long in0 = std::max<long long>(first, 0), in1 = std::min<long long>(end, columns);
    if (in1 > in0)
        ramimg::readFloatSpan(img_, source, int(in0), int(in1 - in0), band_, slot + (in0 - first), shape_.palette);
    if (shape_.border == Border::Zero || (in0 == first && in1 == end))
        return;
    if (shape_.border == Border::Linear && columns >= 2) {
        // Each column beyond continues the two before it: v = 2 * near - far.
        float edge[2];
        if (first < 0) {
            ramimg::readFloatSpan(img_, source, 0, 2, band_, edge, shape_.palette);
            float nearV = edge[0], farV = edge[1];
            for (long long c = -1; c >= first; c--) {
                float v = 2.0f * nearV - farV;
                farV = nearV;
                nearV = v;
                if (c < end)
                    slot[c - first] = v;
            }
        }
        if (end > columns) {
            ramimg::readFloatSpan(img_, source, columns - 2, 2, band_, edge, shape_.palette);
            float nearV = edge[1], farV = edge[0];
            for (long long c = columns; c < end; c++) {
                float v = 2.0f * nearV - farV;
                farV = nearV;
                nearV = v;
                if (c >= first)
                    slot[c - first] = v;
            }
        }
        return;
    }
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

// Fills the slot of row y: an image row, or the row the border rule puts
// there.
void RowWindow::load(int y)
{
    float *slot = ring_.data() + slotOf(y) * stride_;
    const int rows = shape_.rows >= 0 ? std::min(shape_.rows, img_->def.rows) : img_->def.rows;
    if (y >= 0 && y < rows) {
        readRow(y, slot);
        return;
    }
    if (shape_.border == Border::Zero || rows <= 0) {
        std::fill(slot, slot + stride_, 0.0f);
        return;
    }
    if (shape_.border == Border::Replicate || rows == 1) {
        readRow(std::clamp(y, 0, rows - 1), slot);
        return;
    }
    // Linear: every row beyond is 2 * (the row before it) - (the one before
    // that), counted from the edge outwards.
    const bool below = y >= rows;
    const int steps = below ? y - rows + 1 : -y;
    scratch_.resize(2 * stride_);
    float *farRow = scratch_.data(), *nearRow = slot;
    readRow(below ? rows - 2 : 1, farRow);
    readRow(below ? rows - 1 : 0, nearRow);
    float *spare = scratch_.data() + stride_;
    for (int k = 0; k < steps; k++) {
        for (std::size_t i = 0; i < stride_; i++)
            spare[i] = 2.0f * nearRow[i] - farRow[i];
        std::swap(farRow, nearRow);  // far <- near
        std::swap(nearRow, spare);   // near <- the new row
    }
    if (nearRow != slot)
        std::copy(nearRow, nearRow + stride_, slot);
}

void RowWindow::moveTo(int y)
{
    if (filled_ && y == centre_)
        return;
    const int held = int(rows_);
    if (filled_ && y > centre_ && y - centre_ < held) {
        // The rows that stay are in their slots; read only the new ones.
        const int firstNew = centre_ + shape_.below + 1;
        centre_ = y;
        for (int r = firstNew; r <= y + shape_.below; r++)
            load(r);
        return;
    }
    centre_ = y;
    for (int dy = -shape_.above; dy <= shape_.below; dy++)
        load(y + dy);
    filled_ = true;
}

}  // namespace quib::analysis

// A window of neighbouring rows of one band for the programs whose output
// row needs several input rows (kernels, shading, slope, zoom, resampling):
// a ring of rows read through the span reads, advanced a row at a time, so
// that memory depends on the window, never on the image.
#pragma once

#include <cstdint>
#include <vector>

#include "quib/ramimg.h"

namespace quib::analysis {

// What a window shows beyond the image: the nearest edge row or column
// repeated, or zeros.
enum class Border { Replicate, Zero };

class RowWindow {
public:
    struct Shape {
        int x0 = 0;         // first column of the window's rows
        int width = 0;      // columns read from x0
        int above = 0;      // rows kept above the centre row
        int below = 0;      // rows kept below the centre row
        int padLeft = 0;    // columns offered left of x0
        int padRight = 0;   // columns offered right of x0 + width - 1
        Border border = Border::Replicate;
        bool palette = false;  // read a palette image through its colour table
        int rows = -1;         // rows of the image the window sees from row 0 (-1: all); the border rule
                               // applies beyond them
    };

    // band -1 with palette reads the index of a palette image.
    RowWindow(RAMIMG *img, int band, const Shape &shape);

    // Centres the window on row y. Moving down by one row reads one row;
    // any other move refills the window.
    void moveTo(int y);
    int centre() const { return centre_; }

    // Row y + dy of the window (dy from -above to below), indexed by
    // column - x0: valid from -padLeft to width + padRight - 1.
    const float *row(int dy) const
    {
        return ring_.data() + slotOf(centre_ + dy) * stride_ + shape_.padLeft;
    }

private:
    std::size_t slotOf(int y) const
    {
        int n = int(rows_);
        return std::size_t(((y % n) + n) % n);
    }
    void load(int y);

    RAMIMG *img_;
    int band_;
    Shape shape_;
    std::size_t rows_;
    std::size_t stride_;
    int centre_ = 0;
    bool filled_ = false;
    std::vector<float> ring_;
};

}  // namespace quib::analysis

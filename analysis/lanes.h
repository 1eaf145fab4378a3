// Eight floats handled as one value: the distance kernels of the
// classification programs are written with it, so that they run as vector
// instructions whatever the optimisation level.
#pragma once

#include <cstring>

namespace quib::analysis {

inline constexpr int kLaneWidth = 4;
typedef float Lane __attribute__((vector_size(16)));
typedef int LaneInt __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Lane loadLane(const float *p)
{
    Lane v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void storeLane(float *p, Lane v)
{
    std::memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline LaneInt loadLane(const int *p)
{
    LaneInt v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void storeLane(int *p, LaneInt v)
{
    std::memcpy(p, &v, sizeof v);
}

// Whether every lane of a comparison's result is true.
[[gnu::always_inline]] inline bool allSet(LaneInt mask)
{
    int all = mask[0];
    for (int i = 1; i < kLaneWidth; i++)
        all &= mask[i];
    return all != 0;
}

template <class V>
[[gnu::always_inline]] inline auto laneSum(V v)
{
    auto s = v[0];
    for (int i = 1; i < kLaneWidth; i++)
        s += v[i];
    return s;
}

}  // namespace quib::analysis

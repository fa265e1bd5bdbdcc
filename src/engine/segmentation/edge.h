#pragma once

// An edge of the pixel graph between the pixels a and b (indices y * width + x).
struct edge
{
    float w;
    int a;
    int b;
};

inline bool operator<(const edge& lhs, const edge& rhs)
{
    return lhs.w < rhs.w;
}

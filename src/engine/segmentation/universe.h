#pragma once

#include <vector>

// Disjoint-set forest over the elements 0 .. n - 1, with union by rank and path compression.
class universe
{
public:
    explicit universe(int elements);

    // The root of x's set; x is re-hung directly under it.
    int find(int x);
    // Joins the sets of the roots x and y; the root of lower rank goes under the other
    // (x under y on equal rank).
    void join(int x, int y);
    int size(int x) const { return elts_[x].size; }
    int num_sets() const { return num_; }

private:
    struct element
    {
        int rank;
        int p;
        int size;
    };
    std::vector<element> elts_;
    int num_;
};

#pragma once

#include <QRandomGenerator>
#include <cstdint>
#include <utility>

// In-place random shuffle of a mutable sequence (std::vector, QList, ...): each position i in
// turn is exchanged with a uniformly chosen position from i to the end.
class ArrayShuffle
{
public:
    template <class Sequence>
    static void shuffle(Sequence& array)
    {
        const auto count = static_cast<std::uint64_t>(array.size());
        for (std::uint64_t i = 0; i + 1 < count; ++i) {
            const std::uint64_t j = i + QRandomGenerator::system()->bounded(quint64(count - i));
            using std::swap;
            swap(array[i], array[j]);
        }
    }
};

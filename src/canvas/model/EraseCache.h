#pragma once

#include "platform/graphics/AppImage.h"

#include <QString>

#include <compare>
#include <cstddef>
#include <map>
#include <memory>

// The content-aware fill methods: islands filled from their contour inward with whole patches,
// and the multi-scale patch-match filler with a narrower or a wider smoothing.
enum class EraseMethod : int {
    Wormhole = 0,
    Shapeshift = 1,
    Twister = 2,
};
inline constexpr int kEraseMethodCount = 3;
// Precision tags 0 to 2 give the engine the quality 0.0, 0.5 or 1.0.
inline constexpr int kErasePrecisionCount = 3;
inline float eraseQualityForPrecision(int precision)
{
    return precision <= 0 ? 0.0f : precision == 1 ? 0.5f : 1.0f;
}

// What a cached result was made with: the method and the precision tag.
struct EraseResultKey
{
    EraseMethod method = EraseMethod::Wormhole;
    int precision = 0;

    // The tool panel's name of the pair: "wormhole", "shapeshift" or "twister" and the tag.
    QString name() const;
    friend auto operator<=>(const EraseResultKey&, const EraseResultKey&) = default;
};

// The erase results of one selection: the image its first erase started from, the full-size
// mask it used, and one result per method and precision. Every later method for the same
// selection starts from that image and mask, even after the canvas's own mask was cleared and
// its state replaced. Painting a new selection drops the cache.
struct EraseCache
{
    std::shared_ptr<AppImage> original;
    std::shared_ptr<AppImage> mask;
    std::map<EraseResultKey, std::shared_ptr<AppImage>> results;

    bool empty() const { return !original && !mask && results.empty(); }
    // Entries as the tool panel counts them: more than two (the image, the mask and a result)
    // show the erase button pushed.
    std::size_t count() const { return (original ? 1 : 0) + (mask ? 1 : 0) + results.size(); }
    std::shared_ptr<AppImage> result(const EraseResultKey& key) const
    {
        const auto found = results.find(key);
        return found == results.end() ? nullptr : found->second;
    }
    friend bool operator==(const EraseCache&, const EraseCache&) = default;
};

#pragma once

#include "platform/coreimage/Filter.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Rect.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace ci {

// The base of the built-in filters: scalar inputs with their documented attributes, and the
// value shapes the built-ins read. Rectangles travel as (x, y, width, height), transforms as
// (a, b, c, d, tx, ty) and colours as straight (red, green, blue, alpha).
class BuiltInFilter : public Filter
{
public:
    Dictionary inputAttributes() const override { return inputAttributes_; }

    static Value rectValue(const Rect& rect);
    static Value transformValue(const AffineTransform& transform);
    static Value colorValue(double red, double green, double blue, double alpha = 1.0);

    // The constructor the factory calls for a filter class F.
    template <typename F>
    static std::shared_ptr<Filter> make(const std::string&)
    {
        return std::make_shared<F>();
    }

protected:
    // A number input: its default, the value at which the filter changes nothing (none when
    // there is no such value) and the range its slider covers.
    void declareScalar(const std::string& key, double defaultValue, std::optional<double> identity, double sliderMin,
                       double sliderMax);
    void declareVector(const std::string& key, std::vector<double> defaultValue);

    // The input, or its default when it is missing or malformed.
    double scalarInput(std::string_view key) const;
    std::vector<double> vectorInputOr(std::string_view key, std::size_t size) const;
    std::optional<Rect> rectInput(std::string_view key) const;
    std::optional<AffineTransform> transformInput(std::string_view key) const;

private:
    // The input when it has exactly size components, else the default when that has.
    std::optional<std::vector<double>> sizedVectorInput(std::string_view key, std::size_t size) const;

    Dictionary inputAttributes_;
    Dictionary defaults_;
};

} // namespace ci

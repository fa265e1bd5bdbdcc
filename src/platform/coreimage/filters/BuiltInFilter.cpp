/*
 * Packs rectangles, transforms and colours into vector values and reads filter inputs back with a
 * fallback. Declaring an input stores its default in defaults_ and its description in
 * inputAttributes_, besides passing it to declareInput(). The readers try the current input first
 * and then defaults_, so an input has to be declared before they can find a default for it.
 */
#include "platform/coreimage/filters/BuiltInFilter.h"

namespace ci {

Value BuiltInFilter::rectValue(const Rect& rect)
{
    return vectorValue({rect.minX(), rect.minY(), rect.width(), rect.height()});
}

Value BuiltInFilter::transformValue(const AffineTransform& t)
{
    return vectorValue({t.a, t.b, t.c, t.d, t.tx, t.ty});
}

Value BuiltInFilter::colorValue(double red, double green, double blue, double alpha)
{
    return vectorValue({red, green, blue, alpha});
}

void BuiltInFilter::declareScalar(const std::string& key, double defaultValue, std::optional<double> identity,
                                  double sliderMin, double sliderMax)
{
    declareInput(key, defaultValue);
    defaults_.set(key, defaultValue);
    Dictionary attributes{{std::string(kCIAttributeType), std::string(kCIAttributeTypeScalar)},
                          {std::string(kCIAttributeDefault), defaultValue},
                          {std::string(kCIAttributeSliderMin), sliderMin},
                          {std::string(kCIAttributeSliderMax), sliderMax}};
    // With no identity the attribute is left out, so that callers can tell "no neutral value" from
    // a neutral value of 0.
    if (identity)
        attributes.set(kCIAttributeIdentity, *identity);
    inputAttributes_.set(key, std::move(attributes));
}

void BuiltInFilter::declareVector(const std::string& key, std::vector<double> defaultValue)
{
    Value value = vectorValue(std::move(defaultValue));
    declareInput(key, value);
    defaults_.set(key, value);
    inputAttributes_.set(key, Dictionary{{std::string(kCIAttributeDefault), std::move(value)}});
}

double BuiltInFilter::scalarInput(std::string_view key) const
{
    if (auto number = numberInput(key))
        return *number;
    // A key without a numeric default reads as 0.
    return defaults_.number(key).value_or(0.0);
}

std::vector<double> BuiltInFilter::vectorInputOr(std::string_view key, std::size_t size) const
{
    auto vector = vectorInput(key);
    // An input that is too short is replaced by the default as a whole, not padded. The resize
    // below cuts longer ones, so size 3 turns (1, 2, 3, 4) into (1, 2, 3), and pads a short
    // default with zeros.
    if (!vector || vector->size() < size)
        vector = vectorFromValue(defaults_.value(key));
    if (!vector)
        return std::vector<double>(size, 0.0);
    vector->resize(size, 0.0);
    return *vector;
}

std::optional<std::vector<double>> BuiltInFilter::sizedVectorInput(std::string_view key, std::size_t size) const
{
    auto v = vectorInput(key);
    // Stricter than vectorInputOr(): five components are not cut down to a rectangle's four but
    // give way to the default, which must have the exact size too.
    if (!v || v->size() != size)
        v = vectorFromValue(defaults_.value(key));
    if (!v || v->size() != size)
        return std::nullopt;
    return v;
}

std::optional<Rect> BuiltInFilter::rectInput(std::string_view key) const
{
    const auto v = sizedVectorInput(key, 4);
    if (!v)
        return std::nullopt;
    return Rect((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
}

std::optional<AffineTransform> BuiltInFilter::transformInput(std::string_view key) const
{
    const auto v = sizedVectorInput(key, 6);
    if (!v)
        return std::nullopt;
    return AffineTransform{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
}

} // namespace ci

#pragma once

#include "platform/coreimage/Image.h"
#include "platform/coreimage/KernelImageNode.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ci {

// Attribute keys and values of filters.
inline constexpr std::string_view kCIAttributeFilterName = "CIAttributeFilterName";
inline constexpr std::string_view kCIAttributeFilterDisplayName = "CIAttributeFilterDisplayName";
inline constexpr std::string_view kCIAttributeFilterCategories = "CIAttributeFilterCategories";
inline constexpr std::string_view kCIAttributeType = "CIAttributeType";
inline constexpr std::string_view kCIAttributeTypeScalar = "CIAttributeTypeScalar";
inline constexpr std::string_view kCIAttributeMin = "CIAttributeMin";
inline constexpr std::string_view kCIAttributeMax = "CIAttributeMax";
inline constexpr std::string_view kCIAttributeSliderMin = "CIAttributeSliderMin";
inline constexpr std::string_view kCIAttributeSliderMax = "CIAttributeSliderMax";
inline constexpr std::string_view kCIAttributeDefault = "CIAttributeDefault";
inline constexpr std::string_view kCIAttributeIdentity = "CIAttributeIdentity";
inline constexpr std::string_view kCICategoryColorAdjustment = "CICategoryColorAdjustment";
inline constexpr std::string_view kCICategoryVideo = "CICategoryVideo";
inline constexpr std::string_view kCICategoryStillImage = "CICategoryStillImage";
inline constexpr std::string_view kCICategoryInterlaced = "CICategoryInterlaced";
inline constexpr std::string_view kCICategoryNonSquarePixels = "CICategoryNonSquarePixels";

// Options of applyArgumentsOptions: rectangles as arrays (x, y, width, height).
inline constexpr std::string_view kCIApplyOptionExtent = "kCIApplyOptionExtent";
inline constexpr std::string_view kCIApplyOptionDefinition = "kCIApplyOptionDefinition";

// The key under which every filter answers its result.
inline constexpr std::string_view kCIOutputImageKey = "outputImage";

// A configurable image operation: inputs are set and read by key, the result is read under
// "outputImage". Subclasses declare their input keys in their constructors and build the
// result from the inputs in outputImage(); a filter only describes work, it renders nothing.
//
// Contract for subclasses:
//   outputImage      REQUIRED  the result; no image when an input it needs is missing
//   inputAttributes  DEFAULT   per-input attribute dictionaries (none)
//
// A filter is used by one thread at a time.
class Filter
{
public:
    virtual ~Filter();

    // The name the filter was made with.
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // The declared input keys, in declaration order.
    const std::vector<std::string>& inputKeys() const { return inputKeys_; }
    std::vector<std::string> outputKeys() const { return {std::string(kCIOutputImageKey)}; }

    // Sets an input. A key the filter does not have is logged and ignored.
    void setValueForKey(const Value& value, std::string_view key);
    // An input's value, the output image under "outputImage" (as Image::toValue), or the null
    // value (logged) for a key the filter does not have.
    Value valueForKey(std::string_view key) const;
    // Puts every input back to its declared default.
    void setDefaults();

    virtual Image outputImage() const = 0;

    // The class attributes the filter was registered with, plus one dictionary per input that
    // has attributes.
    Dictionary attributes() const;
    const Dictionary& classAttributes() const { return classAttributes_; }
    void setClassAttributes(Dictionary attributes) { classAttributes_ = std::move(attributes); }
    virtual Dictionary inputAttributes() const;

    // The kernel applied to the arguments with the output extent and domain of definition of
    // the options (each infinite when not given); no image (logged) when the arguments do not
    // fit the kernel.
    static Image applyArgumentsOptions(const Kernel& kernel, std::vector<KernelImageNode::Argument> arguments,
                                       const Dictionary& options);

    // Vectors and colours travel as arrays of numbers.
    static Value vectorValue(std::vector<double> components);
    // The components of an array of numbers; none for anything else.
    static std::optional<std::vector<double>> vectorFromValue(const Value& value);

protected:
    Filter() = default;

    void declareInput(std::string key, Value defaultValue = Value());
    // Typed reads of inputs for outputImage().
    Image imageInput(std::string_view key) const;
    std::optional<double> numberInput(std::string_view key) const;
    std::optional<std::vector<double>> vectorInput(std::string_view key) const;

private:
    std::string name_;
    std::vector<std::string> inputKeys_;
    Dictionary defaults_;
    Dictionary inputs_;
    Dictionary classAttributes_;
};

} // namespace ci

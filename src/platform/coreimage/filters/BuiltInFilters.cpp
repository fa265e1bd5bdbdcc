/*
 * Registers the built-in filters with the factory, each under its public name with a display name
 * and categories. At program start a static initialiser only queues registerBuiltInFilters() with
 * the factory; the filters are added when that function first runs, through registerAll() and
 * add(). Later calls change nothing, so a direct call and the queued one can both happen, in
 * either order.
 */
#include "platform/coreimage/filters/BuiltInFilters.h"

#include "platform/coreimage/FilterFactory.h"
#include "platform/coreimage/filters/BlurFilters.h"
#include "platform/coreimage/filters/ColorAdjustmentFilters.h"
#include "platform/coreimage/filters/CompositingFilters.h"
#include "platform/coreimage/filters/DetailFilters.h"
#include "platform/coreimage/filters/GeneratorFilters.h"
#include "platform/coreimage/filters/GeometryFilters.h"
#include "platform/coreimage/filters/ReductionFilters.h"

#include <mutex>

// Referenced from the link line of every program that links this library (see its
// CMakeLists.txt), so that the installer below is linked in although nothing calls it.
extern "C" {
// Declared extern first because a const at namespace scope otherwise has internal linkage, and the
// linker could not find it by name. C linkage keeps that name unmangled.
extern const int kelvane_builtin_filters_anchor;
const int kelvane_builtin_filters_anchor = 1;
}

namespace ci {

namespace {

// Nothing ties name to F except the call in registerAll(), so a wrong pairing there would compile
// and create the wrong filter.
template <typename F>
void add(const char* name, const char* displayName, std::initializer_list<const char*> categories)
{
    Value::Array categoryValues;
    for (const char* category : categories)
        categoryValues.emplace_back(category);
    // Registers the address of make<F>, so no filter object is built until a constructor call asks
    // for one.
    FilterFactory::registerFilterNameConstructorClassAttributes(
        name, &BuiltInFilter::make<F>,
        Dictionary{{std::string(kCIAttributeFilterDisplayName), displayName},
                   {std::string(kCIAttributeFilterCategories), Value(std::move(categoryValues))}});
}

void registerAll()
{
    // Each filter below belongs to both of these besides one category of its own.
    constexpr const char* still = "CICategoryStillImage";
    constexpr const char* video = "CICategoryVideo";
    add<ColorMatrixFilter>("CIColorMatrix", "Color Matrix", {"CICategoryColorAdjustment", video, still});
    add<ColorInvertFilter>("CIColorInvert", "Color Invert", {"CICategoryColorEffect", video, still});
    add<ExposureAdjustFilter>("CIExposureAdjust", "Exposure Adjust", {"CICategoryColorAdjustment", video, still});
    add<ColorControlsFilter>("CIColorControls", "Color Controls", {"CICategoryColorAdjustment", video, still});
    add<HueAdjustFilter>("CIHueAdjust", "Hue Adjust", {"CICategoryColorAdjustment", video, still});
    add<GaussianBlurFilter>("CIGaussianBlur", "Gaussian Blur", {"CICategoryBlur", video, still});
    add<NoiseReductionFilter>("CINoiseReduction", "Noise Reduction", {"CICategoryBlur", video, still});
    add<SharpenLuminanceFilter>("CISharpenLuminance", "Sharpen Luminance", {"CICategorySharpen", video, still});
    add<AreaAverageFilter>("CIAreaAverage", "Area Average", {"CICategoryReduction", video, still});
    add<SourceOverCompositingFilter>("CISourceOverCompositing", "Source Over Compositing",
                                     {"CICategoryCompositeOperation", video, still});
    add<SourceInCompositingFilter>("CISourceInCompositing", "Source In Compositing",
                                   {"CICategoryCompositeOperation", video, still});
    add<DarkenBlendModeFilter>("CIDarkenBlendMode", "Darken Blend Mode",
                               {"CICategoryCompositeOperation", video, still});
    add<BlendWithMaskFilter>("CIBlendWithMask", "Blend With Mask", {"CICategoryStylize", video, still});
    add<ConstantColorGeneratorFilter>("CIConstantColorGenerator", "Constant Color",
                                      {"CICategoryGenerator", video, still});
    add<AffineTransformFilter>("CIAffineTransform", "Affine Transform",
                               {"CICategoryGeometryAdjustment", video, still});
    add<CropFilter>("CICrop", "Crop", {"CICategoryGeometryAdjustment", video, still});
    add<PixellateFilter>("CIPixellate", "Pixellate", {"CICategoryStylize", video, still});
}

// Installed when the program starts; the factory runs it before its first lookup.
[[maybe_unused]] const bool installed = (FilterFactory::addPendingRegistration(&registerBuiltInFilters), true);

} // namespace

void registerBuiltInFilters()
{
    // Threads that arrive together wait until registerAll() has finished, so none returns while
    // the list is half registered. If it throws, the flag stays unset and the next call runs it
    // again from the start.
    static std::once_flag once;
    std::call_once(once, registerAll);
}

} // namespace ci

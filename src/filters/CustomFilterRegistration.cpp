/*
 * Makes the custom filters known by name in a single pass that runs once per process. The C++
 * kernels go first, then the single-kernel filters, then the classes that register themselves
 * along with the helpers they chain.
 */
#include "filters/CustomFilterRegistration.h"

#include "filters/CICustomFilter.h"
#include "filters/CICustomFilterTwoImages.h"
#include "filters/CIFilterClarity.h"
#include "filters/CIFilterColorTemperature.h"
#include "filters/CIFilterHighlights.h"
#include "filters/CIFilterRadialBrush.h"
#include "filters/CIFilterShadows.h"
#include "filters/CompiledKernels.h"

#include <mutex>

void CustomFilterRegistration::registerCustomFilters()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // This has to come before the filters: a kernel compiled before its C++ form is registered
        // stays in the interpreter and keeps running there.
        CompiledKernels::registerAll();
        CICustomFilter::registerFilter("SetAlpha");
        CICustomFilterTwoImages::registerFilter("HighPassFilter");
        CICustomFilter::registerFilter("CropColorValues");
        CICustomFilterTwoImages::registerFilter("MergeTwoMasks");
        CICustomFilterTwoImages::registerFilter("ComposeTwoMasks");
        CICustomFilterTwoImages::registerFilter("ComposeEraseMasks");
        CICustomFilterTwoImages::registerFilter("EraseFilter");
        CICustomFilter::registerFilter("DodgeLighten");
        CICustomFilter::registerFilter("SmartSelection");
        CIFilterRadialBrush::registerFilter();
        CIFilterColorTemperature::registerFilter();
        CIFilterShadows::registerFilter();
        CIFilterHighlights::registerFilter();
        CIFilterClarity::registerFilter();
    });
}

#pragma once

#include "platform/coreimage/Filter.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/coreimage/Sampler.h"
#include "platform/coreimage/kernel/Kernel.h"
#include "platform/foundation/Dictionary.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A filter around one kernel of the bundle: the resource "<name>.cifilter" in the bundle's
// "kernels" folder, compiled when the filter is made. The kernel gets the sampler of
// "inputImage" and the three numbers "inputParam1" to "inputParam3" (each 0.5 until set), in
// that order, so its source declares `(sampler, float, float, float)` and ignores the numbers
// its callers never set. The output has the input image's extent.
//
// Made by name through ci::FilterFactory once registerFilter has registered the name, or
// directly with filterWithName. Used by one thread at a time.
class CICustomFilter : public ci::Filter
{
public:
    // Compiles the bundle's kernel of that name. Without the resource, or when it does not
    // compile (logged), the filter has no kernel and answers no image.
    explicit CICustomFilter(const std::string& name);

    // A new filter of exactly this class for a kernel name; the constructor the factory calls.
    static std::shared_ptr<CICustomFilter> filterWithName(const std::string& name);

    // Registers the name with the factory, this class making its filters. False, and nothing
    // registered, when the bundle has no kernel resource of that name.
    static bool registerFilter(const std::string& name);

    // The attribute dictionary of each number input: range and slider 0 to 1, default 0.5,
    // identity 0.
    Dictionary customAttributes() const;
    Dictionary inputAttributes() const override { return customAttributes(); }

    // The kernel applied over the input image's extent (its domain of definition as well),
    // cropped to it; no image without an input image or a kernel.
    ci::Image outputImage() const override;

    const std::string& filterName() const { return filterName_; }
    const std::optional<ci::Kernel>& filterKernel() const { return filterKernel_; }

    // The class attributes every custom filter is registered with: the display name and the
    // colour-adjustment categories.
    static Dictionary classAttributesWithDisplayName(const std::string& displayName);
    // Registers a filter class of its own under its registered name, with the class attributes
    // above, and makes it known by its class name as well.
    static void registerFilterClass(const std::string& registeredName, const std::string& className,
                                    ci::FilterFactory::Constructor constructor);
    // The bundle's path of a kernel resource; empty when missing.
    static QString kernelResourcePath(const std::string& name);
    // The first kernel of the resource, compiled (and cached by source text); none when the
    // resource is missing or does not compile (logged).
    static std::optional<ci::Kernel> loadKernel(const std::string& name);

protected:
    // Registers the name with the factory when its kernel resource exists.
    static bool registerFilterWithConstructor(const std::string& name, ci::FilterFactory::Constructor constructor);
    // The kernel applied to the samplers and the three numbers, with the first sampler's domain
    // of definition and extent, cropped to that extent.
    ci::Image applyKernelToSamplers(const std::vector<ci::Sampler>& samplers) const;

private:
    std::string filterName_;
    std::optional<ci::Kernel> filterKernel_;
};

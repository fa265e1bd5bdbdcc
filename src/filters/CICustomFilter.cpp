/*
 * Wraps one bundled kernel as a filter. Construction goes through loadKernel, which reads the
 * resource and takes the compiled kernel from a process-wide cache or compiles it; outputImage
 * then hands its sampler to applyKernelToSamplers, which adds the three numbers and applies the
 * kernel. Subclasses with more images reuse that last step with a longer sampler list. The
 * registration functions tie a name to a constructor in the factory, and the cache is the only
 * state that filters share here, guarded by its mutex.
 */
#include "filters/CICustomFilter.h"

#include "filters/CompiledKernels.h"
#include "platform/foundation/Bundle.h"

#include <QDebug>
#include <QFile>

#include <map>
#include <mutex>

namespace {

// The order of these keys is the order in which the kernel receives its numbers.
constexpr const char* kParamKeys[] = {"inputParam1", "inputParam2", "inputParam3"};
constexpr double kParamDefault = 0.5;

// Compiled kernels by source text: the adjustment chains make new filters at every render.
struct KernelCache
{
    std::mutex mutex;
    // Keyed by the whole source text, so two names whose resources hold the same text share one
    // entry.
    std::map<std::string, ci::Kernel, std::less<>> kernels;
};

KernelCache& kernelCache()
{
    static KernelCache cache;
    return cache;
}

} // namespace

CICustomFilter::CICustomFilter(const std::string& name) : filterName_(name), filterKernel_(loadKernel(name))
{
    setName(name);
    declareInput("inputImage");
    for (const char* key : kParamKeys)
        declareInput(key, kParamDefault);
}

std::shared_ptr<CICustomFilter> CICustomFilter::filterWithName(const std::string& name)
{
    return std::make_shared<CICustomFilter>(name);
}

bool CICustomFilter::registerFilter(const std::string& name)
{
    return registerFilterWithConstructor(name, [](const std::string& n) { return CICustomFilter::filterWithName(n); });
}

bool CICustomFilter::registerFilterWithConstructor(const std::string& name, ci::FilterFactory::Constructor constructor)
{
    // Only the presence of the resource is checked. A kernel that is there but does not compile is
    // still registered, and its filters then answer no image.
    if (kernelResourcePath(name).isEmpty())
        return false;
    ci::FilterFactory::registerFilterNameConstructorClassAttributes(name, std::move(constructor),
                                                                    classAttributesWithDisplayName(name));
    return true;
}

Dictionary CICustomFilter::customAttributes() const
{
    const Dictionary scalar{
        {std::string(ci::kCIAttributeType), std::string(ci::kCIAttributeTypeScalar)},
        {std::string(ci::kCIAttributeMin), 0.0},
        {std::string(ci::kCIAttributeMax), 1.0},
        {std::string(ci::kCIAttributeSliderMin), 0.0},
        {std::string(ci::kCIAttributeSliderMax), 1.0},
        {std::string(ci::kCIAttributeDefault), kParamDefault},
        {std::string(ci::kCIAttributeIdentity), 0.0},
    };
    Dictionary attributes;
    for (const char* key : kParamKeys)
        attributes.set(key, scalar);
    return attributes;
}

ci::Image CICustomFilter::outputImage() const
{
    const ci::Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    return applyKernelToSamplers({ci::Sampler(input)});
}

ci::Image CICustomFilter::applyKernelToSamplers(const std::vector<ci::Sampler>& samplers) const
{
    // The samplers must not be empty beyond this point, because the first one supplies the
    // geometry below.
    if (!filterKernel_ || samplers.empty())
        return {};
    std::vector<ci::KernelImageNode::Argument> arguments;
    for (const ci::Sampler& sampler : samplers)
        arguments.push_back(ci::KernelImageNode::Argument::fromSampler(sampler));
    // The numbers follow all the samplers: one image gives (sampler, number, number, number), two
    // give (sampler, sampler, number, number, number). An input without a number falls back to
    // 0.5.
    for (const char* key : kParamKeys)
        arguments.push_back(ci::KernelImageNode::Argument::fromValue(
            ci::KernelArgument::number(float(numberInput(key).value_or(kParamDefault)))));
    const Rect definition = samplers.front().definition();
    const Rect extent = samplers.front().extent();
    const Dictionary options{
        {std::string(ci::kCIApplyOptionDefinition),
         vectorValue({definition.minX(), definition.minY(), definition.width(), definition.height()})},
        {std::string(ci::kCIApplyOptionExtent), vectorValue({extent.minX(), extent.minY(), extent.width(), extent.height()})},
    };
    const ci::Image result = applyArgumentsOptions(*filterKernel_, std::move(arguments), options);
    // A null result is passed on as it is; anything else is cut to the first sampler's extent.
    return result.isNull() ? result : result.imageByCroppingToRect(extent);
}

Dictionary CICustomFilter::classAttributesWithDisplayName(const std::string& displayName)
{
    Value::Array categories;
    for (std::string_view category : {ci::kCICategoryColorAdjustment, ci::kCICategoryVideo, ci::kCICategoryStillImage,
                                      ci::kCICategoryInterlaced, ci::kCICategoryNonSquarePixels})
        categories.emplace_back(category);
    return Dictionary{
        {std::string(ci::kCIAttributeFilterDisplayName), displayName},
        {std::string(ci::kCIAttributeFilterCategories), Value(std::move(categories))},
    };
}

void CICustomFilter::registerFilterClass(const std::string& registeredName, const std::string& className,
                                         ci::FilterFactory::Constructor constructor)
{
    // The constructor is copied here and moved only in the second call, since both registrations
    // need it; swapping the two forms would register an empty function.
    ci::FilterFactory::registerFilterNameConstructorClassAttributes(registeredName, constructor,
                                                                    classAttributesWithDisplayName(registeredName));
    ci::FilterFactory::registerFilterClass(className, std::move(constructor));
}

QString CICustomFilter::kernelResourcePath(const std::string& name)
{
    if (name.empty())
        return {};
    return Bundle::mainBundle().pathForResource(QStringLiteral("kernels/") + QString::fromStdString(name),
                                                QStringLiteral("cifilter"));
}

std::optional<ci::Kernel> CICustomFilter::loadKernel(const std::string& name)
{
    const QString path = kernelResourcePath(name);
    // A missing resource, an unreadable file and a compile error all end in a warning and an empty
    // optional. None of them is cached, so the next filter of that name tries again.
    if (path.isEmpty()) {
        qWarning().noquote() << "No kernel resource" << QString::fromStdString(name);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Cannot read kernel" << path << ":" << file.errorString();
        return std::nullopt;
    }
    // The file is read for every filter made, as its text is the cache key; a cache hit saves the
    // compilation, not the reading.
    const std::string source = QString::fromUtf8(file.readAll()).toStdString();

    // The kernels with a C++ form get it when they are compiled.
    CompiledKernels::registerAll();
    KernelCache& cache = kernelCache();
    {
        std::lock_guard lock(cache.mutex);
        // The kernel is copied into the answer while the lock is still held.
        if (auto it = cache.kernels.find(source); it != cache.kernels.end())
            return it->second;
    }
    // Compilation runs without the lock, so a slow kernel does not hold up threads that look for
    // others. Two threads may therefore compile the same source at once.
    ci::KernelError error;
    std::vector<ci::Kernel> kernels = ci::Kernel::kernelsWithString(source, &error);
    if (kernels.empty()) {
        qWarning().noquote() << "Kernel" << QString::fromStdString(name) << "does not compile:"
                             << QString::fromStdString(error.toString());
        return std::nullopt;
    }
    std::lock_guard lock(cache.mutex);
    // If another thread stored this source in the meantime, emplace keeps that entry, and this
    // call still answers the kernel it compiled itself.
    cache.kernels.emplace(source, kernels.front());
    return kernels.front();
}

/*
 * Keeps a filter's inputs in a dictionary whose keys are settled by declareInput(), which records
 * a key's position, default and current value together. Callers change values through
 * setValueForKey(), and outputImage() in a subclass reads them back through the typed readers. The
 * result is not cached here: asking valueForKey() for the output image calls outputImage() again.
 */
#include "platform/coreimage/Filter.h"

#include <QDebug>

#include <algorithm>

namespace ci {

Filter::~Filter() = default;

void Filter::declareInput(std::string key, Value defaultValue)
{
    // Declaring a key again replaces its default and current value but keeps its first position.
    if (std::find(inputKeys_.begin(), inputKeys_.end(), key) == inputKeys_.end())
        inputKeys_.push_back(key);
    defaults_.set(key, defaultValue);
    inputs_.set(key, std::move(defaultValue));
}

void Filter::setValueForKey(const Value& value, std::string_view key)
{
    if (!inputs_.contains(key)) {
        qWarning().noquote() << QString("[%1 setValue:forKey:]: this filter is not key value coding-compliant for the key %2.")
                                    .arg(QString::fromStdString(name_), QString::fromUtf8(key.data(), qsizetype(key.size())));
        return;
    }
    inputs_.set(key, value);
}

Value Filter::valueForKey(std::string_view key) const
{
    if (key == kCIOutputImageKey)
        return outputImage().toValue();
    if (auto value = inputs_.find(key))
        return *value;
    qWarning().noquote() << QString("[%1 valueForKey:]: this filter is not key value coding-compliant for the key %2.")
                                .arg(QString::fromStdString(name_), QString::fromUtf8(key.data(), qsizetype(key.size())));
    return Value();
}

// No key is lost by replacing the whole dictionary, because declareInput() enters each key in
// both.
void Filter::setDefaults() { inputs_ = defaults_; }

Dictionary Filter::attributes() const
{
    Dictionary result = classAttributes_;
    // A filter without a name gets no name entry.
    if (!name_.empty())
        result.set(kCIAttributeFilterName, name_);
    result.merge(inputAttributes());
    return result;
}

Dictionary Filter::inputAttributes() const { return {}; }

Image Filter::applyArgumentsOptions(const Kernel& kernel, std::vector<KernelImageNode::Argument> arguments,
                                    const Dictionary& options)
{
    // The numbers 10, 20, 30, 40 give a rectangle 30 by 40 at (10, 20). A missing option, a wrong
    // count or a non-number gives the infinite rectangle.
    auto rectangle = [&options](std::string_view key) {
        const auto v = vectorFromValue(options.value(key));
        if (!v || v->size() != 4)
            return Image::infiniteRect();
        return Rect((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
    };
    return KernelImageNode::apply(kernel, std::move(arguments), rectangle(kCIApplyOptionExtent),
                                  rectangle(kCIApplyOptionDefinition));
}

Value Filter::vectorValue(std::vector<double> components)
{
    Value::Array array;
    array.reserve(components.size());
    for (double c : components)
        array.emplace_back(c);
    return Value(std::move(array));
}

std::optional<std::vector<double>> Filter::vectorFromValue(const Value& value)
{
    const Value::Array* array = value.arrayPointer();
    if (!array)
        return std::nullopt;
    std::vector<double> components;
    components.reserve(array->size());
    // One element that is not a number rejects the whole array, while an empty array gives an
    // empty vector, not none.
    for (const Value& element : *array) {
        const auto number = element.number();
        if (!number)
            return std::nullopt;
        components.push_back(*number);
    }
    return components;
}

Image Filter::imageInput(std::string_view key) const { return Image::fromValue(inputs_.value(key)); }

std::optional<double> Filter::numberInput(std::string_view key) const { return inputs_.number(key); }

std::optional<std::vector<double>> Filter::vectorInput(std::string_view key) const
{
    return vectorFromValue(inputs_.value(key));
}

} // namespace ci

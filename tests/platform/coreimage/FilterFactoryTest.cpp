/*
 * Checks how the factory makes filters, by registered name, by class name or after pending
 * registrations have run, and how a filter's inputs are set and read by key. Two small filter
 * classes each offer a static maker that ignores the requested name, and the tests register those
 * makers. Registration goes through static functions and is not undone between tests, so each test
 * uses names of its own.
 */
#include "platform/coreimage/FilterFactory.h"

#include <gtest/gtest.h>

namespace ci {
namespace {

// Scales the image's colour by "inputScale".
class ScaleFilter final : public Filter
{
public:
    ScaleFilter()
    {
        declareInput("inputImage");
        declareInput("inputScale", 1.0);
    }
    static std::shared_ptr<Filter> filterWithName(const std::string&) { return std::make_shared<ScaleFilter>(); }

    Image outputImage() const override
    {
        const Image input = imageInput("inputImage");
        if (input.isNull())
            return {};
        // The scale shows in the width of the result, so a test can read it from the extent: 0.5
        // gives 10 * 0.5 = 5 and 2.0 gives 20.
        return input.imageByCroppingToRect(Rect(0, 0, 10 * numberInput("inputScale").value_or(1.0), 10));
    }
    Dictionary inputAttributes() const override
    {
        return Dictionary{{"inputScale", Dictionary{{std::string(kCIAttributeDefault), 1.0}}}};
    }
};

class BrushFilter final : public Filter
{
public:
    BrushFilter() { declareInput("inputRadius1", 100.0); }
    static std::shared_ptr<Filter> filterWithName(const std::string&) { return std::make_shared<BrushFilter>(); }
    Image outputImage() const override { return {}; }
};

TEST(FilterFactoryTest, MakesRegisteredFiltersByName)
{
    const Dictionary attributes{{std::string(kCIAttributeFilterDisplayName), "TestScale"}};
    FilterFactory::registerFilterNameConstructorClassAttributes("TestScale", &ScaleFilter::filterWithName, attributes);
    ASSERT_TRUE(FilterFactory::isRegistered("TestScale"));

    auto filter = FilterFactory::filterWithName("TestScale");
    ASSERT_TRUE(filter);
    EXPECT_TRUE(dynamic_cast<ScaleFilter*>(filter.get()));
    // The maker drops the name it is given, so the name has to be set after construction. The
    // attributes likewise combine the registered ones with those from inputAttributes().
    EXPECT_EQ(filter->name(), "TestScale");
    EXPECT_EQ(filter->attributes().string(kCIAttributeFilterDisplayName), QString("TestScale"));
    EXPECT_EQ(filter->attributes().dictionary("inputScale").number(kCIAttributeDefault), 1.0);
    EXPECT_EQ(filter->inputKeys(), (std::vector<std::string>{"inputImage", "inputScale"}));

    // Configured by key, read under "outputImage".
    const Image colour = Image::imageWithColor(1, 1, 1);
    filter->setValueForKey(colour.toValue(), "inputImage");
    filter->setValueForKey(0.5, "inputScale");
    EXPECT_EQ(filter->valueForKey("inputScale"), Value(0.5));
    EXPECT_TRUE(Image::fromValue(filter->valueForKey("inputImage")) == colour);
    EXPECT_EQ(Image::fromValue(filter->valueForKey("outputImage")).extent(), Rect(0, 0, 5, 10));

    // inputImage was declared without a default, so resetting clears it, and outputImage() then
    // returns a null image.
    filter->setDefaults();
    EXPECT_TRUE(Image::fromValue(filter->valueForKey("outputImage")).isNull());

    auto configured = FilterFactory::filterWithNameKeysAndValues(
        "TestScale", Dictionary{{"inputImage", colour.toValue()}, {"inputScale", 2.0}});
    EXPECT_EQ(configured->outputImage().extent(), Rect(0, 0, 20, 10));
}

TEST(FilterFactoryTest, FallsBackToAFilterClassOfThatName)
{
    FilterFactory::registerFilterClass("TestBrushFilter", &BrushFilter::filterWithName);
    FilterFactory::registerFilterNameConstructorClassAttributes("TestBrush", &BrushFilter::filterWithName, {});
    // A class registration does not count for isRegistered, yet the lookup below still finds the
    // class by its name.
    EXPECT_FALSE(FilterFactory::isRegistered("TestBrushFilter"));
    auto byClass = FilterFactory::filterWithName("TestBrushFilter");
    auto byName = FilterFactory::filterWithName("TestBrush");
    EXPECT_TRUE(dynamic_cast<BrushFilter*>(byClass.get()));
    EXPECT_TRUE(dynamic_cast<BrushFilter*>(byName.get()));
    EXPECT_EQ(FilterFactory::filterWithName("NoSuchFilter"), nullptr);
}

// Global because registerPendingBrush is a plain function, which cannot capture a counter local to
// the test.
int pendingRuns = 0;
void registerPendingBrush()
{
    ++pendingRuns;
    FilterFactory::registerFilterNameConstructorClassAttributes("TestPendingBrush", &BrushFilter::filterWithName, {});
}

TEST(FilterFactoryTest, PendingRegistrationsRunOnceBeforeTheNextLookup)
{
    FilterFactory::addPendingRegistration(&registerPendingBrush);
    EXPECT_EQ(pendingRuns, 0);
    // This lookup runs the queued function before it searches, so the name registered there is
    // already found. The isRegistered call after it must not run the function again.
    EXPECT_TRUE(FilterFactory::filterWithName("TestPendingBrush"));
    EXPECT_TRUE(FilterFactory::isRegistered("TestPendingBrush"));
    EXPECT_EQ(pendingRuns, 1);
}

TEST(FilterFactoryTest, UnknownKeysAreIgnored)
{
    BrushFilter filter;
    filter.setValueForKey(3.0, "inputNoSuchKey");
    EXPECT_TRUE(filter.valueForKey("inputNoSuchKey").isNull());
    EXPECT_EQ(filter.inputKeys(), std::vector<std::string>{"inputRadius1"});
    EXPECT_EQ(filter.valueForKey("inputRadius1"), Value(100.0));
}

TEST(FilterFactoryTest, VectorsTravelAsArraysOfNumbers)
{
    const Value centre = Filter::vectorValue({50, 40});
    EXPECT_EQ(Filter::vectorFromValue(centre), (std::vector<double>{50, 40}));
    EXPECT_FALSE(Filter::vectorFromValue(Value("x")));
}

} // namespace
} // namespace ci

#include "FakeHost.h"

#include "bridges/plugin/PluginRecords.h"
#include "bridges/plugin/ScriptPreset.h"

#include <gtest/gtest.h>

TEST(ScriptParametersTest, DispositionEnumerationBothWays)
{
    const struct {
        const char* script;
        int16_t dialog;
    } cases[] = {{"moD0", 0}, {"moD1", 1}, {"moD2", 2}, {"moD3", 3}};
    for (const auto& c : cases) {
        const FourCharCode code = hostFourCharCode(*reinterpret_cast<const char(*)[5]>(c.script));
        EXPECT_EQ(ScriptToDialog(code), c.dialog);
        EXPECT_EQ(DialogToScript(c.dialog), code);
    }
    EXPECT_EQ(ScriptToDialog(hostFourCharCode("zzzz")), 1);
    EXPECT_EQ(DialogToScript(7), hostFourCharCode("moD1"));
}

TEST(ScriptParametersTest, WrittenParametersReadBack)
{
    const struct {
        ParameterRecord written;
        size_t entries;
    } cases[] = {{{75, 3, true}, 3}, {{20, 0, false}, 2}};
    for (const auto& c : cases) {
        FakeHost host;
        host.setUp();
        host.descriptorParameters.recordInfo = 1;
        EXPECT_EQ(WriteScriptParameters(host.record, c.written), 0);
        EXPECT_EQ(host.descriptorParameters.recordInfo, 0);
        const auto stored = host.storedDescriptor();
        ASSERT_EQ(stored.size(), c.entries);
        EXPECT_EQ(stored[0].second, FakeHost::unitFloatEntry(hostFourCharCode("#Prc"), c.written.amount));

        ParameterRecord read{50, 1, false};
        bool showDialog = false;
        host.descriptorParameters.playInfo = kPlayInfoDontDisplay;
        EXPECT_EQ(ReadScriptParameters(host.record, read, true, &showDialog), 0);
        EXPECT_EQ(read.amount, c.written.amount);
        EXPECT_EQ(read.disposition, c.written.disposition);
        EXPECT_EQ(read.ignoreSelection, c.written.ignoreSelection);
        EXPECT_FALSE(showDialog);
        EXPECT_EQ(host.descriptorParameters.descriptor, nullptr);
    }
}

TEST(ScriptParametersTest, ReadingStopsAtAnUnknownKeyAndNeedsAResultCell)
{
    FakeHost host;
    host.hasDescriptor = true;
    host.descriptorEntries = {{hostFourCharCode("Amnt"), FakeHost::unitFloatEntry(hostFourCharCode("#Prc"), 30)},
                              {hostFourCharCode("what"), "x"},
                              {hostFourCharCode("ignS"), QByteArray(1, 1)}};
    host.setUp();
    ParameterRecord read{50, 1, false};
    EXPECT_EQ(ReadScriptParameters(host.record, read, true, nullptr), kHostDescriptorNoWriter);
    bool showDialog = false;
    EXPECT_EQ(ReadScriptParameters(host.record, read, false, &showDialog), kHostDescriptorUnexpectedKey);
    EXPECT_EQ(read.amount, 30);
    EXPECT_FALSE(read.ignoreSelection);
    EXPECT_TRUE(showDialog);

    FakeHost empty;
    empty.setUp();
    showDialog = false;
    EXPECT_EQ(ReadScriptParameters(empty.record, read, true, &showDialog), 0);
    EXPECT_TRUE(showDialog);
}

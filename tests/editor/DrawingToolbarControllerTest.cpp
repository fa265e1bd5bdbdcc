#include "editor/DrawingToolbarController.h"

#include "platform/appkit/Animator.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every delegate call as one line, in order.
struct RecordingDelegate : DrawingToolbarControllerDelegate
{
    std::vector<std::string> calls;
    bool maskClear = false;

    void drawingToolbarControllerSetTool(DrawingToolbarController*, int tool) override
    {
        calls.push_back("setTool " + std::to_string(tool));
    }
    void drawingToolbarControllerSetMode(DrawingToolbarController*, int mode) override
    {
        calls.push_back("setMode " + std::to_string(mode));
    }
    void drawingToolbarControllerEraseQualityDidChange(DrawingToolbarController*, double quality) override
    {
        calls.push_back("quality " + std::to_string(quality));
    }
    bool isMaskClear() override { return maskClear; }
};

class DrawingToolbarControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Animator::setInstant(true);
        UserDefaults::useTemporaryStoreForTesting();
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"});
    }
    void TearDown() override
    {
        Bundle::setMainBundleForTesting(QString());
        Animator::setInstant(false);
    }
};

TEST_F(DrawingToolbarControllerTest, SetUpStartsAtHighPrecisionWithShapeshiftAndNoUndoStep)
{
    UndoManager undo;
    RecordingDelegate delegate;
    DrawingToolbarController panel;
    panel.setDelegate(&delegate);
    panel.setUndoManager(&undo);
    ASSERT_NE(panel.view(), nullptr);
    EXPECT_EQ(panel.selectedTabIndex(), 0u);
    EXPECT_EQ(panel.selectedMethodName(), QStringLiteral("shapeshift1"));
    EXPECT_FALSE(undo.canUndo());
}

} // namespace

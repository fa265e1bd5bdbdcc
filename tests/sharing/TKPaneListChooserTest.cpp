#include "SharingTestSupport.h"

#include "kit/NGButton.h"
#include "sharing/TKPaneListChooser.h"

namespace {
constexpr std::string_view kKey = "kPaneListChooserTestKey";
}

class PaneListChooserTest : public SharingTestBase
{
};

// The chosen row is stored only from the chooser's own open list; a stored index the rows no
// longer reach is the first row.
TEST_F(PaneListChooserTest, StoresAChoiceFromItsOwnListAndClampsAStaleIndex)
{
    UserDefaults::standardUserDefaults().removeObjectForKey(kKey);
    std::vector<std::string> rows{"First", "Second", "Third"};
    int changes = 0;
    TKPaneListChooser chooser(kKey, [&] { return rows; }, [&] { ++changes; });
    View host(Rect(0, 0, 400, 400));
    auto* button = new NGButton(Rect(20, 300, 200, 26), NGButton::NibLoading{});
    button->awakeFromNib();
    host.addSubview(button);
    chooser.setButton(button);

    chooser.tkPopoverViewDidSelectCellAtIndex(nullptr, 2); // no list open: ignored
    EXPECT_EQ(chooser.selectedIndex(), 0);
    chooser.toggle();
    ASSERT_NE(chooser.list(), nullptr);
    chooser.tkPopoverViewDidSelectCellAtIndex(chooser.list(), 2);
    EXPECT_EQ(chooser.selectedIndex(), 2);
    EXPECT_EQ(changes, 1);
    chooser.tkPopoverViewWantsRelease(chooser.list(), true);
    EXPECT_EQ(chooser.list(), nullptr);

    rows.pop_back(); // the list shrank under the stored choice
    EXPECT_EQ(chooser.selectedIndex(), 0);
    rows.clear();
    chooser.update();
    EXPECT_FALSE(button->isEnabled());
    chooser.toggle(); // nothing to list
    EXPECT_EQ(chooser.list(), nullptr);
}

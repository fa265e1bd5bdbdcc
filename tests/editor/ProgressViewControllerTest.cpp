/*
 * Checks a progress panel and the store of random facts it can show. The tests write a small text
 * resource into a temporary bundle, let the store load it, and look at what is drawn and what the
 * panel's fields then hold. Time comes from a manual clock, so the wait between facts is stepped
 * through rather than slept. A facts bundle has to be in force before the store or a facts panel
 * is made. Bundle and clock are shared by the whole process, so both are put back afterwards.
 */
#include "editor/ProgressViewController.h"

#include "kit/NGButton.h"
#include "kit/NGProgressBar.h"
#include "kit/NGView.h"
#include "kit/TKAttributedTextField.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

namespace {

using namespace std::chrono_literals;

struct RecordingDelegate : ProgressViewControllerControllerDelegate
{
    std::vector<bool> reports;
    void modalViewControllerDidFinish(ProgressViewController*, bool isCanceled) override
    {
        reports.push_back(isCanceled);
    }
};

// A bundle whose "photo_facts.txt" holds `text` (UTF-16 with a byte-order mark).
class FactsBundle
{
public:
    explicit FactsBundle(const QString& text)
    {
        QFile file(dir_.filePath("photo_facts.txt"));
        file.open(QIODevice::WriteOnly);
        // FF FE marks little-endian text. utf16() hands out the host's byte order, so mark and
        // text agree on a little-endian machine; each unit is two bytes, hence size() * 2.
        file.write("\xFF\xFE", 2);
        file.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        file.close();
        Bundle::setMainBundleForTesting(dir_.path(), {"en"});
    }
    // Runs before dir_ is destroyed, so the main bundle is switched away while its folder still
    // exists.
    ~FactsBundle() { Bundle::setMainBundleForTesting(QString()); }

private:
    QTemporaryDir dir_;
};

class ProgressViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dispatch::setManualClock(true);
        Dispatch::advanceClock(100s);
    }
    void TearDown() override { Dispatch::setManualClock(false); }
};

TEST_F(ProgressViewControllerTest, TheShippedFactsLoadAndEveryOneCanBeDrawn)
{
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_RESOURCES_DIR));
    MessagesDB db;
    Bundle::setMainBundleForTesting(QString());
    ASSERT_GT(db.get_num_messages(), 20);
    // Equal texts collapse in the set, so the final count holds only while the shipped facts are
    // all different and none is held back by the " sex" filter.
    std::set<QString> seen;
    // Enough draws to meet each drawable entry unless the draw is badly uneven: with 200 entries,
    // an even draw misses a given one with a chance of about e^-25.
    for (int i = 0; i < 5000; ++i) {
        const auto message = db.get_random_message();
        ASSERT_TRUE(message);
        EXPECT_FALSE(message->m_msg().isEmpty());
        seen.insert(message->m_msg());
    }
    // The text ends with a line break, so its last entry is the empty one that is never drawn.
    EXPECT_EQ(static_cast<int>(seen.size()), db.get_num_messages() - 1);
}

TEST_F(ProgressViewControllerTest, LinesSplitAtEveryLineBreakKeepingEmptyPieces)
{
    struct Case
    {
        QString text;
        std::vector<QString> entries;
    };
    // CR LF counts as two breaks, so a\r\nb has an empty entry between its letters. U+2028 and
    // U+2029 are breaks too, and an empty text is one empty entry, not zero.
    for (const Case& c : {Case{"a\nb\nc\n", {"a", "b", "c", ""}}, Case{"a\r\nb", {"a", "", "b"}},
                          Case{QString("a") + QChar(0x2028) + "b" + QChar(0x2029), {"a", "b", ""}},
                          Case{"", {""}}}) {
        FactsBundle bundle(c.text);
        MessagesDB db;
        ASSERT_EQ(db.get_num_messages(), static_cast<int>(c.entries.size())) << c.text.toStdString();
    }
}

TEST_F(ProgressViewControllerTest, OnlyTheFirstThreeOfThreeLinesWithABreakAreDrawn)
{
    FactsBundle bundle("one\ntwo\nthree\n");
    MessagesDB db;
    ASSERT_EQ(db.get_num_messages(), 4);
    std::set<QString> seen;
    for (int i = 0; i < 500; ++i)
        seen.insert(db.get_random_message()->m_msg());
    EXPECT_EQ(seen, (std::set<QString>{"one", "two", "three"}));
}

TEST_F(ProgressViewControllerTest, EntriesWithSpaceSexAreNeverDrawn)
{
    // Two entries have a space before "sex" in some letter case, and "last" is the final entry,
    // which is left out of the draw. "sextant" has no space in front and is the one left.
    FactsBundle bundle("a SEX b\nthe Sex c\nsextant\nlast");
    MessagesDB db;
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(db.get_random_message()->m_msg(), "sextant");
}

TEST_F(ProgressViewControllerTest, NoDrawableEntryGivesNoFact)
{
    // An empty text and "only" each make a single entry, which is also the last and so not
    // drawable; in the third text the first entry is filtered and "y" is last. A facts panel must
    // still report progress then.
    for (const QString& text : {QString(), QString("only"), QString("x sex\ny")}) {
        FactsBundle bundle(text);
        MessagesDB db;
        EXPECT_FALSE(db.get_random_message()) << text.toStdString();
        ProgressViewController panel(true);
        panel.updateProgress(50);
        EXPECT_EQ(panel.progressTextField()->stringValue(), "50 %");
    }
}

TEST_F(ProgressViewControllerTest, MissingResourceLeavesTheStoreEmpty)
{
    QTemporaryDir empty;
    Bundle::setMainBundleForTesting(empty.path());
    MessagesDB db;
    Bundle::setMainBundleForTesting(QString());
    EXPECT_EQ(db.get_num_messages(), 0);
}

TEST_F(ProgressViewControllerTest, NewStrIdxFindsTheNextEntryLongerThanTwo)
{
    const std::vector<QString> strings{"abc", "", "ab", "abcd"};
    // The search starts after the given index: from 0 it passes "" and "ab" (length 2 is not
    // enough) and stops at "abcd". Starting at -1 includes entry 0, and -1 as a result means none
    // was found.
    EXPECT_EQ(MessagesDB::new_str_idx(strings, 0), 3);
    EXPECT_EQ(MessagesDB::new_str_idx(strings, -1), 0);
    EXPECT_EQ(MessagesDB::new_str_idx(strings, 3), -1);
}

TEST_F(ProgressViewControllerTest, PercentageIsTruncated)
{
    ProgressViewController panel(false);
    EXPECT_EQ(panel.progressTextField()->stringValue(), "0 %");
    for (auto [value, text] : {std::pair{42.7, "42 %"}, {99.9, "99 %"}, {100.0, "100 %"}}) {
        panel.updateProgress(value);
        EXPECT_EQ(panel.progressTextField()->stringValue(), text);
        EXPECT_EQ(panel.progressIndicator()->doubleValue(), value);
    }
}

TEST_F(ProgressViewControllerTest, LayoutsFollowTheFactsFlag)
{
    FactsBundle bundle("one\ntwo\n");
    EXPECT_EQ(ProgressViewController::layoutFor(false), ProgressViewController::Layout::Plain);
    EXPECT_EQ(ProgressViewController::layoutFor(true), ProgressViewController::Layout::Facts);
    ProgressViewController plain(false);
    EXPECT_EQ(plain.amazingFacts(), nullptr);
    EXPECT_EQ(plain.amazingFactsFrame(), Rect());
    ProgressViewController facts(true);
    ASSERT_NE(facts.amazingFacts(), nullptr);
    EXPECT_FALSE(facts.amazingFacts()->isHidden());
}

TEST_F(ProgressViewControllerTest, TitleShowsInItsField)
{
    ProgressViewController panel(false);
    EXPECT_EQ(panel.titleTextField()->stringValue(), "");
    panel.setTitle("Uploading");
    EXPECT_EQ(panel.titleTextField()->stringValue(), "Uploading");
    panel.setTitle("");
    EXPECT_EQ(panel.titleTextField()->stringValue(), "");
}

TEST_F(ProgressViewControllerTest, AFactChangesOnlyOnAnUpdateMoreThan12SecondsAfterTheLast)
{
    // Many distinct entries, so a fresh draw almost never repeats the shown one by chance; the
    // test counts draws through the text the field shows being replaced by a marker first.
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QString("fact %1\n").arg(i);
    FactsBundle bundle(text);
    ProgressViewController panel(true);
    TKAttributedTextField* field = panel.amazingFacts();
    ASSERT_TRUE(field);
    // The first fact is shown on loading.
    EXPECT_TRUE(field->stringValue().starts_with("fact ")) << field->stringValue();

    auto drawsOn = [&](std::chrono::duration<double> after) {
        field->setStringValue("marker");
        Dispatch::advanceClock(after);
        panel.updateProgress(10);
        return field->stringValue() != "marker";
    };
    // Refused updates do not restart the span: 11.9, 0.1 and 0.1 add up to 12.1 s since the first
    // fact, and exactly 12 s is still too early.
    EXPECT_FALSE(drawsOn(11.9s));
    EXPECT_FALSE(drawsOn(0.1s)); // 12.0 s after the fact
    EXPECT_TRUE(drawsOn(0.1s));  // 12.1 s
    EXPECT_FALSE(drawsOn(12s));  // the span restarted at the last fact
    EXPECT_TRUE(drawsOn(0.5s));
    // Without updates nothing changes however long it waits.
    field->setStringValue("marker");
    Dispatch::advanceClock(60s);
    EXPECT_EQ(field->stringValue(), "marker");
}

TEST_F(ProgressViewControllerTest, AFactIsCentredInTheBoxUnlessTooTall)
{
    const std::string tall = QString("word ").repeated(400).toStdString();
    FactsBundle bundle(QString("short\n") + QString::fromStdString(tall) + "\n");
    ProgressViewController panel(true);
    TKAttributedTextField* field = panel.amazingFacts();
    const Rect box = panel.amazingFactsFrame();
    bool sawShort = false, sawTall = false;
    // 13 s is past the 12 s span, so each update draws. With two drawable entries, an even draw
    // would miss one of them in 60 rounds with a chance of about 2^-59.
    for (int i = 0; i < 60 && !(sawShort && sawTall); ++i) {
        const Rect before = field->frame();
        Dispatch::advanceClock(13s);
        panel.updateProgress(i);
        if (field->stringValue() == "short") {
            sawShort = true;
            ASSERT_LT(field->textSize().height, box.size.height);
            // The lit rows of the drawn fact, from the panel's top.
            NGView* view = panel.view();
            QImage drawn(view->size(), QImage::Format_ARGB32);
            drawn.fill(Qt::black);
            view->render(&drawn);
            // The box is measured from the bottom edge and image rows from the top, so its top row
            // is the height less its upper edge: 200 high with maxY 80 gives row 120.
            const int boxTop = int(view->frame().size.height - box.maxY());
            int first = -1, last = -1;
            for (int y = boxTop; y < boxTop + int(box.size.height); ++y)
                for (int x = int(box.minX()); x < int(box.maxX()); ++x)
                    if (qGray(drawn.pixel(x, y)) > 100) {
                        first = first < 0 ? y : first;
                        last = y;
                        break;
                    }
            ASSERT_GE(first, 0) << "the fact is drawn inside its box";
            EXPECT_NEAR((first + last) / 2.0, boxTop + box.size.height / 2, 3.0);
        } else {
            sawTall = true;
            ASSERT_GE(field->textSize().height, box.size.height);
            // A fact as tall as the box or taller leaves the field where the previous one put it.
            EXPECT_EQ(field->frame(), before);
        }
    }
    EXPECT_TRUE(sawShort && sawTall);
}

TEST_F(ProgressViewControllerTest, CancelAndFinishEachReportOnceAndDisableCancel)
{
    {
        ProgressViewController panel(false);
        RecordingDelegate delegate;
        panel.setDelegate(&delegate);
        ASSERT_TRUE(panel.cancelButton()->isEnabled());
        // The first click reports and disables the button; the second must add nothing to the
        // list.
        panel.cancelButtonClick(panel.cancelButton());
        panel.cancelButtonClick(panel.cancelButton());
        EXPECT_FALSE(panel.cancelButton()->isEnabled());
        EXPECT_EQ(delegate.reports, std::vector<bool>{true});
    }
    {
        ProgressViewController panel(false);
        RecordingDelegate delegate;
        panel.setDelegate(&delegate);
        panel.processFinish();
        EXPECT_FALSE(panel.cancelButton()->isEnabled());
        panel.cancelButtonClick(panel.cancelButton());
        EXPECT_EQ(delegate.reports, std::vector<bool>{false});
    }
}

} // namespace

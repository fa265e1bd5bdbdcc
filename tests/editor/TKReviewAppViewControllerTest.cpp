/*
 * These tests cover a prompt that asks the user for a review: its text with one part in green, its
 * fade-in, and what each of its three buttons reports. The fixture makes animations instant, uses
 * a temporary settings store and swaps the URL opener for one that records, so a click leaves
 * nothing behind and opens nothing. The prompt takes its strings from the main bundle while it is
 * being built, so a bundle must be set before the prompt is made. A click then reaches the
 * recording delegate, and for the review button possibly the opener too.
 */
#include "editor/TKReviewAppViewController.h"

#include "kit/NGButton.h"
#include "kit/NGView.h"
#include "kit/TKAttributedTextField.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/AttributedString.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Compared with == against the colour in the text, so the components must match the controller's
// exactly.
const Color kGreen = Color::calibratedRGB(127 / 255.0, 186 / 255.0, 0, 1);

// Keeps each call instead of only the last, so a test can tell one report from two. The controller
// pointers are not owned and are valid only while their prompt lives.
struct RecordingDelegate : TKReviewAppViewControllerDelegate
{
    std::vector<std::pair<TKReviewAppViewController*, bool>> reports;
    void modalViewControllerDidFinish(TKReviewAppViewController* controller, bool isCanceled) override
    {
        reports.emplace_back(controller, isCanceled);
    }
};

// A main bundle whose English strings are `strings`.
class StringsBundle
{
public:
    explicit StringsBundle(const QByteArray& strings)
    {
        // Localised strings are looked up in a folder named after the language, so en.lproj has to
        // exist before the file can be written.
        QDir(dir_.path()).mkpath("en.lproj");
        QFile file(dir_.filePath("en.lproj/Localizable.strings"));
        file.open(QIODevice::WriteOnly);
        file.write(strings);
        // Closing writes the buffered text to disk before the bundle is pointed at the folder.
        file.close();
        Bundle::setMainBundleForTesting(dir_.path(), {"en"});
    }
    // This body runs before dir_ is destroyed, so the main bundle has let go of the folder by the
    // time it is deleted.
    ~StringsBundle() { Bundle::setMainBundleForTesting(QString()); }

private:
    QTemporaryDir dir_;
};

class TKReviewAppViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without this the fade would still be running when a test reads the alpha value.
        Animator::setInstant(true);
        UserDefaults::useTemporaryStoreForTesting();
        // The setter returns the opener it replaces. The new one captures this fixture, so
        // TearDown must put the old one back before the fixture is gone.
        previousOpener_ = TKReviewAppViewController::setUrlOpener([this](const std::string& url) {
            opened_.push_back(url);
        });
    }
    void TearDown() override
    {
        TKReviewAppViewController::setUrlOpener(previousOpener_);
        Animator::setInstant(false);
    }

    std::vector<std::string> opened_;

private:
    TKReviewAppViewController::UrlOpener previousOpener_;
};

// The indexes of the characters drawn in the store's green.
std::vector<int> greenCharacters(const AttributedString& text)
{
    std::vector<int> indexes;
    for (int i = 0; i < text.length(); ++i)
        if (text.attributesAtIndex(i).foregroundColor == kGreen)
            indexes.push_back(i);
    return indexes;
}

// The end is not included: range(7, 14) gives 7 to 13, the seven characters of "rate us" in the
// first case below.
std::vector<int> range(int from, int to)
{
    std::vector<int> indexes;
    for (int i = from; i < to; ++i)
        indexes.push_back(i);
    return indexes;
}

TEST_F(TKReviewAppViewControllerTest, OnlyTheFirstOccurrenceOfTheHighlightIsGreen)
{
    struct Case
    {
        const char* text;
        const char* highlighted;
        std::vector<int> green;
    };
    // In the first case the second "rate us" starts at 16 and must stay white. An empty highlight
    // colours nothing, and neither does one that is not in the text.
    const Case cases[] = {
        {"Please rate us, rate us now", "rate us", range(7, 14)},
        {"rate", "rate", range(0, 4)},
        {"Please review", "rate us", {}},
        {"Please review", "", {}},
        {"", "rate", {}},
    };
    // Colour and font are both set so that losing either one while the green is applied would
    // show.
    TextAttributes base;
    base.foregroundColor = Color::whiteColor();
    base.font = Font::systemFontOfSize(15);
    for (const Case& c : cases) {
        const AttributedString shown = TKReviewAppViewController::reviewText(AttributedString(c.text, base), c.highlighted);
        EXPECT_EQ(shown.string(), c.text);
        EXPECT_EQ(greenCharacters(shown), c.green) << c.text << " / " << c.highlighted;
        // Everything else, and the green run's font, keep the field's attributes.
        for (int i = 0; i < shown.length(); ++i) {
            EXPECT_EQ(shown.attributesAtIndex(i).font, base.font);
            if (shown.attributesAtIndex(i).foregroundColor != kGreen) {
                EXPECT_EQ(shown.attributesAtIndex(i).foregroundColor, base.foregroundColor);
            }
        }
    }
}

TEST_F(TKReviewAppViewControllerTest, ShowsTheLocalisedTextWithItsGreenPart)
{
    const StringsBundle bundle("\"TKReviewAppText\" = \"Like it? Rate Kelvane today.\";\n"
                               "\"Green Text\" = \"Rate Kelvane\";\n");
    TKReviewAppViewController prompt;
    const AttributedString shown = prompt.reviewTextField()->attributedStringValue();
    EXPECT_EQ(shown.string(), "Like it? Rate Kelvane today.");
    // The highlight starts after the nine characters of "Like it? " and is 12 long, so it covers 9
    // to 20.
    EXPECT_EQ(greenCharacters(shown), range(9, 21));
}

TEST_F(TKReviewAppViewControllerTest, ATranslationWithoutTheGreenPartStaysUncoloured)
{
    // The green part is left in English and does not occur in the German sentence. The whole text
    // must still appear, only without colour.
    const StringsBundle bundle("\"TKReviewAppText\" = \"Gefällt es Ihnen? Bewerten Sie uns.\";\n"
                               "\"Green Text\" = \"Rate Kelvane\";\n");
    TKReviewAppViewController prompt;
    const AttributedString shown = prompt.reviewTextField()->attributedStringValue();
    EXPECT_EQ(shown.qString(), QString::fromUtf8("Gefällt es Ihnen? Bewerten Sie uns."));
    EXPECT_TRUE(greenCharacters(shown).empty());
}

TEST_F(TKReviewAppViewControllerTest, TheShippedTextHasAGreenPart)
{
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_RESOURCES_DIR), {"en"});
    TKReviewAppViewController prompt;
    // The bundle can be reset already, since the prompt has its text once it is built.
    Bundle::setMainBundleForTesting(QString());
    EXPECT_FALSE(greenCharacters(prompt.reviewTextField()->attributedStringValue()).empty());
}

TEST_F(TKReviewAppViewControllerTest, FadesInOverAHalfBlackBackground)
{
    TKReviewAppViewController prompt;
    ASSERT_TRUE(prompt.view()->backgroundColor());
    // Only the background is half transparent; the view itself ends the fade fully opaque.
    EXPECT_EQ(*prompt.view()->backgroundColor(), Color::blackColor().withAlphaComponent(0.5));
    EXPECT_DOUBLE_EQ(prompt.view()->alphaValue(), 1.0);
}

TEST_F(TKReviewAppViewControllerTest, EachAnswerReportsOnceAndOnlyNoIsCancelled)
{
    struct Case
    {
        // A pointer to the getter lets the three buttons go through the same steps.
        NGButton* (TKReviewAppViewController::*button)() const;
        bool isCanceled;
        bool opensStore;
    };
    // Putting the question off is not a cancel: it reports false just as the review button does,
    // but opens nothing.
    const Case cases[] = {
        {&TKReviewAppViewController::reviewButton, false, true},
        {&TKReviewAppViewController::remindMeLaterButton, false, false},
        {&TKReviewAppViewController::noButton, true, false},
    };
    for (const Case& c : cases) {
        // opened_ belongs to the fixture and is shared by the passes, so the last pass's address
        // must go first.
        opened_.clear();
        TKReviewAppViewController prompt;
        RecordingDelegate delegate;
        prompt.setDelegate(&delegate);
        (prompt.*c.button)()->performClick();
        ASSERT_EQ(delegate.reports.size(), 1u);
        EXPECT_EQ(delegate.reports[0].first, &prompt);
        EXPECT_EQ(delegate.reports[0].second, c.isCanceled);
        EXPECT_EQ(opened_.size(), c.opensStore ? 1u : 0u);
    }
}

TEST_F(TKReviewAppViewControllerTest, ReviewOpensOnlyAStoreAddressFromTheSetting)
{
    struct Case
    {
        const char* setting;
        std::vector<std::string> opened;
    };
    // With no setting the built-in address is opened. A setting is used only if it has the store's
    // own scheme; a file path, a web page or plain text opens nothing, and the built-in address
    // does not step in.
    const Case cases[] = {
        {nullptr, {"macappstore://itunes.apple.com/app/kelvane"}},
        {"macappstore://itunes.apple.com/app/id42", {"macappstore://itunes.apple.com/app/id42"}},
        {"file:///etc/passwd", {}},
        {"https://example.com/", {}},
        {"not a url", {}},
    };
    for (const Case& c : cases) {
        opened_.clear();
        auto& defaults = UserDefaults::standardUserDefaults();
        // All passes share one store, so the unset case removes the key and does not depend on its
        // place in the table.
        if (c.setting)
            defaults.setObjectForKey(QString::fromUtf8(c.setting), kReviewAppStoreURLKey);
        else
            defaults.removeObjectForKey(kReviewAppStoreURLKey);
        // Built after the setting is in place, so the result is the same whether it is read now or
        // at the click.
        TKReviewAppViewController prompt;
        RecordingDelegate delegate;
        prompt.setDelegate(&delegate);
        prompt.reviewButtonClick(prompt.reviewButton());
        EXPECT_EQ(opened_, c.opened) << (c.setting ? c.setting : "(unset)");
        // The answer is reported even when nothing could be opened.
        EXPECT_EQ(delegate.reports.size(), 1u);
    }
}

} // namespace

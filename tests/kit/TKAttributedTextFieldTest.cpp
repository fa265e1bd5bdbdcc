/*
 * Checks the label classes by setting text and reading back attributes, subviews, link rectangles
 * or drawn pixels. A text takes one of two ways into an attributed field: through the field's own
 * setter, which localises and styles it at once, or through the base class setter, which leaves
 * that to awakeFromNib. Several tests call the base setter on purpose to reach the second way.
 * Mouse events are handed straight to mouseUp, and a recording delegate, responder or URL opener
 * shows where they ended up.
 */
#include "kit/NGView.h"
#include "kit/TKAttributedTextField.h"
#include "kit/TKAttributedTextFieldDelegate.h"
#include "kit/TKHyperlinkTextField.h"
#include "kit/TKTextFieldCell.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Event.h"
#include "platform/foundation/Bundle.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Labels : public ::testing::Test
{
protected:
    // The localised texts expected below, such as "OK" for the key "Ok", come from this bundle's
    // string table.
    void SetUp() override { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }
};

// Reads the attributes of the first character, so callers give the field a non-empty text
// beforehand.
TextAttributes attributesOf(const TKAttributedTextField& field)
{
    return field.attributedStringValue().attributesAtIndex(0);
}

TEST_F(Labels, TextIsLocalisedAndShadowed)
{
    TKAttributedTextField field(Rect(0, 0, 100, 20));
    field.setStringValue("Ok");
    EXPECT_EQ(field.stringValue(), "OK");
    const TextAttributes attributes = attributesOf(field);
    ASSERT_TRUE(attributes.shadow.has_value());
    EXPECT_EQ(attributes.shadow->color, Color::deviceWhite(0, 0.5));
    EXPECT_EQ(attributes.shadow->offset.width, 1);
    EXPECT_EQ(attributes.shadow->offset.height, -1);
    EXPECT_EQ(attributes.underlineStyle, UnderlineStyleNone);

    // A text that is not a key in the table is shown unchanged, but it still gets the shadow.
    field.setStringValue("No such key");
    EXPECT_EQ(field.stringValue(), "No such key");
    EXPECT_TRUE(attributesOf(field).shadow.has_value()) << "a new text is styled again";

    TKAttributedTextField plain(Rect(0, 0, 100, 20));
    // Set before the text, because the shadow is added while the text is being set.
    plain.setNoNeedShadow(true);
    plain.setStringValue("Ok");
    EXPECT_FALSE(attributesOf(plain).shadow.has_value());
}

TEST_F(Labels, UnderlineKeepsTheColourItWasBuiltWith)
{
    TKAttributedTextField field(Rect(0, 0, 100, 20));
    field.setUnderlineText(true);
    // The base setter puts the colour in place before there is any text. The underline takes it
    // over when setStringValue builds the styled text.
    field.TextField::setTextColor(Color::whiteColor());
    field.setStringValue("Done");
    TextAttributes attributes = attributesOf(field);
    EXPECT_EQ(attributes.underlineStyle, UnderlineStyleSingle);
    ASSERT_TRUE(attributes.underlineColor.has_value());
    EXPECT_EQ(*attributes.underlineColor, Color::whiteColor());

    // The field's own setter recolours the text that is already built. It changes the foreground
    // alone, so the underline stays white while the letters turn grey.
    field.setTextColor(Color::grayColor());
    attributes = attributesOf(field);
    EXPECT_EQ(field.stringValue(), "Done");
    EXPECT_EQ(*attributes.foregroundColor, Color::grayColor());
    EXPECT_EQ(*attributes.underlineColor, Color::whiteColor());
    EXPECT_TRUE(attributes.shadow.has_value()) << "the built text keeps its shadow";
}

TEST_F(Labels, AwakeLocalisesTextAndPlaceholderOnce)
{
    TKAttributedTextField field(Rect(0, 0, 100, 20));
    // Stores the raw key without localising it, which leaves that work to awakeFromNib.
    field.TextField::setStringValue("Ok");
    field.setPlaceholderString("Cancel");
    field.awakeFromNib();
    EXPECT_TRUE(field.wantsLayer());
    EXPECT_EQ(field.stringValue(), "OK");
    EXPECT_EQ(field.placeholderString(), "Cancel");
    EXPECT_TRUE(attributesOf(field).shadow.has_value());

    TKAttributedTextField empty(Rect(0, 0, 100, 20));
    // With no text there is nothing to style, and waking up must leave the field empty.
    empty.awakeFromNib();
    EXPECT_EQ(empty.stringValue(), "");
}

TEST_F(Labels, CentredTitleGetsSideLinesTwoPointsAwayFromTheText)
{
    TKAttributedTextField field(Rect(0, 0, 200, 21));
    field.setAlignment(TextAlignment::Center);
    field.setDrawHorizontalLine(true);
    field.TextField::setStringValue("Cancel");
    // The side lines are created here, so alignment, the line flag and the text have to be set
    // before this call.
    field.awakeFromNib();
    const double textWidth = field.textSize().width;
    ASSERT_GT(textWidth, 10);
    ASSERT_EQ(field.subviews().size(), 2u);
    const Rect left = field.subviews()[0]->frame();
    const Rect right = field.subviews()[1]->frame();
    EXPECT_EQ(left.origin.x, 0);
    EXPECT_EQ(left.origin.y, 10);
    EXPECT_EQ(left.size.height, 1);
    EXPECT_EQ(left.size.width, right.size.width);
    // With a text 40 points wide, for example, the text would start at 80 and end at 120, so the
    // left line would end near 78 and the right one begin near 122. The tolerance leaves room for
    // rounding to whole points.
    EXPECT_NEAR(left.maxX(), (200 - textWidth) / 2 - 2, 0.5);
    EXPECT_NEAR(right.origin.x, (200 + textWidth) / 2 + 2, 0.5);
    EXPECT_NEAR(right.maxX(), 200, 1.0);
    auto* line = dynamic_cast<NGView*>(field.subviews()[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->backgroundColor(), TKAttributedTextField::horisontalLineColor());

    // Left-aligned, or too wide for a gap: no lines.
    TKAttributedTextField leftAligned(Rect(0, 0, 200, 21));
    leftAligned.setDrawHorizontalLine(true);
    leftAligned.TextField::setStringValue("Cancel");
    leftAligned.awakeFromNib();
    EXPECT_TRUE(leftAligned.subviews().empty());
    // This leaves 1 point on each side of the text, less than the gap of 2, so no room for a line
    // remains.
    TKAttributedTextField narrow(Rect(0, 0, textWidth + 2, 21));
    narrow.setAlignment(TextAlignment::Center);
    narrow.setDrawHorizontalLine(true);
    narrow.TextField::setStringValue("Cancel");
    narrow.awakeFromNib();
    EXPECT_TRUE(narrow.subviews().empty());
}

// Accepts double clicks and remembers the sender, so the test can tell that the call arrived and
// from which field.
class DoubleClickDelegate : public TKAttributedTextFieldDelegate
{
public:
    bool doubleClickFromTextField(TKAttributedTextField* field) override
    {
        ++calls;
        sender = field;
        return true;
    }
    int calls = 0;
    TKAttributedTextField* sender = nullptr;
};

// Stands behind the field in the responder chain. Its count rises when the field lets a mouse-up
// travel on instead of handing it to the delegate.
class UpRecorder : public Responder
{
public:
    void mouseUp(const Event&) override { ++ups; }
    int ups = 0;
};

TEST_F(Labels, DoubleClickGoesToTheDelegateInsteadOfTheField)
{
    TKAttributedTextField field(Rect(0, 0, 100, 20));
    UpRecorder behind;
    field.setNextResponder(&behind);
    DoubleClickDelegate delegate;
    field.setTextFieldDelegate(&delegate);

    // The last argument is the click count, which decides between the delegate and the usual path.
    field.mouseUp(Event::mouseEvent(EventType::LeftMouseUp, {5, 5}, 0, 2));
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.sender, &field);
    EXPECT_EQ(behind.ups, 0);

    field.mouseUp(Event::mouseEvent(EventType::LeftMouseUp, {5, 5}, 0, 1));
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(behind.ups, 1) << "a single click is the field's own";

    TKAttributedTextFieldDelegate silent; // does not take double clicks
    field.setTextFieldDelegate(&silent);
    field.mouseUp(Event::mouseEvent(EventType::LeftMouseUp, {5, 5}, 0, 2));
    EXPECT_EQ(behind.ups, 2);
}

TEST_F(Labels, CellCentresItsTextVertically)
{
    TKTextFieldCell cell(Rect(0, 0, 120, 40));
    cell.setBezeled(false);
    cell.setStringValue("Cancel");
    const double textHeight = cell.attributedStringValue().size().height;
    ASSERT_GT(textHeight, 5);
    ASSERT_LT(textHeight, 40);
    const Rect title = cell.titleRectForBounds(cell.bounds());
    // A text 16 points high in this cell of 40, for example, would start at 12, with equal space
    // above and below.
    EXPECT_DOUBLE_EQ(title.origin.y, (40 - textHeight) / 2);
    EXPECT_DOUBLE_EQ(title.size.height, textHeight);
    EXPECT_EQ(title.origin.x, 2);

    // A text taller than the cell keeps the cell's own rectangle.
    const Rect low = cell.titleRectForBounds(Rect(0, 0, 120, textHeight / 2));
    EXPECT_EQ(low.origin.y, 0);
    EXPECT_EQ(low.size.height, textHeight / 2);
}

TEST_F(Labels, HighlightedCellOnADarkBackgroundDrawsWhiteText)
{
    // Draws the cell into an empty image and returns the grey value of its lightest opaque pixel:
    // near 0 for black text, near 255 for white.
    const auto brightest = [](TKTextFieldCell& cell) {
        QImage image(120, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter has its own block so that drawing has ended before the pixels are read.
            QPainter painter(&image);
            GraphicsContext::setUpPainter(painter, 24, false);
            GraphicsContext context(painter);
            cell.drawRect(cell.bounds());
        }
        int best = 0;
        // Pixels that are not fully opaque, such as the smoothed edges of the letters, are left
        // out, so the result is the colour of the text itself.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    best = std::max(best, qGray(image.pixel(x, y)));
        return best;
    };
    TKTextFieldCell cell(Rect(0, 0, 120, 24));
    cell.setStringValue("Cancel");
    cell.setHighlighted(true);
    EXPECT_LT(brightest(cell), 60) << "a light background keeps the black text";
    // White text needs both conditions, the highlight and the dark background. The checks before
    // and after take away one of them at a time and expect black again.
    cell.setBackgroundStyle(TKTextFieldCell::BackgroundStyle::Dark);
    EXPECT_GT(brightest(cell), 240);
    cell.setHighlighted(false);
    EXPECT_LT(brightest(cell), 60);
}

// "Read the manual online now" with "the manual online" linked, wrapping in a narrow field.
AttributedString linkedText()
{
    TextAttributes plain;
    plain.font = Font::systemFontOfSize(13);
    ParagraphStyle wrapping;
    wrapping.lineBreakMode = LineBreakMode::WordWrapping;
    plain.paragraphStyle = wrapping;
    TextAttributes linked = plain;
    linked.link = "https://kelvane.invalid/manual";
    // "Read " is five characters long with its space, so the link starts at 5. "the manual online"
    // has 17. The link test expects these two numbers.
    AttributedString text("Read ", plain);
    text.append(AttributedString("the manual online", linked));
    text.append(AttributedString(" now", plain));
    return text;
}

TEST_F(Labels, LinkThatWrapsHasOneClickableRectanglePerLine)
{
    const AttributedString text = linkedText();
    // Wide enough for "Read the manual" only: the link goes on with "online" on the next line.
    const double width = AttributedString("Read the manual", text.attributesAtIndex(0)).size().width + 4;
    // The height of 80 leaves room for both lines of text and an empty strip below them, which a
    // later click uses.
    TKHyperlinkTextField field(Rect(0, 0, width, 80));
    field.setAttributedStringValue(text);
    EXPECT_FALSE(field.isEditable());
    EXPECT_FALSE(field.isSelectable());

    const auto infos = field.hyperlinkInfos();
    ASSERT_TRUE(infos.has_value());
    ASSERT_EQ(infos->size(), 2u);
    // Both rectangles carry the range of the whole link, 5 and 17, not just the part on their own
    // line. Either piece therefore leads to the full address.
    for (const auto& info : *infos) {
        EXPECT_EQ(info.location, 5);
        EXPECT_EQ(info.length, 17);
        EXPECT_EQ(info.url, "https://kelvane.invalid/manual");
        EXPECT_GT(info.rect.size.width, 0);
    }
    EXPECT_GT((*infos)[1].rect.origin.y, (*infos)[0].rect.origin.y) << "in text order, top line first";

    field.resetCursorRects();
    ASSERT_EQ(field.cursorRects().size(), 2u);
    EXPECT_EQ(field.cursorRects()[0].cursor, Cursor::pointingHandCursor());

    std::vector<std::string> opened;
    // The opener is static and this one refers to the local list, so the previous one is kept and
    // put back at the end of the test.
    const auto previous = TKHyperlinkTextField::setUrlOpener([&](const std::string& url) { opened.push_back(url); });
    // Window coordinates are the view's here: the view has no superview, so convert back.
    const auto clickAt = [&](Point inField) {
        field.mouseUp(Event::mouseEvent(EventType::LeftMouseUp, field.convertPointToView(inField, nullptr)));
    };
    // Clicks the middle of each piece, so the link must open once from its first line and once
    // from its second.
    for (const auto& info : *infos)
        clickAt({info.rect.midX(), info.rect.midY()});
    EXPECT_EQ(opened.size(), 2u);
    clickAt({1, 1}); // "Read"
    // Inside the field's bounds but under the last line. The count staying at 2 shows that a hit
    // on the field alone is not enough.
    clickAt({field.bounds().size.width - 1, 79}); // below the text
    EXPECT_EQ(opened.size(), 2u);
    TKHyperlinkTextField::setUrlOpener(previous);
}

TEST_F(Labels, TextWithoutLinksHasNoLinkInformation)
{
    TKHyperlinkTextField field(Rect(0, 0, 200, 20));
    field.setStringValue("No links here");
    // Without links the answer is nullopt, not an empty list, so callers have to test for it
    // before using the entries.
    EXPECT_FALSE(field.hyperlinkInfos().has_value());
    field.resetCursorRects();
    EXPECT_TRUE(field.cursorRects().empty());
}

} // namespace

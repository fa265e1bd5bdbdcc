/*
 * Builds the tool panel's view tree and connects its controls to the controller's handlers.
 * loadView makes the root, a backing view and three stacked tab pages, then passes each page to
 * its own build method; the drawing tab nests a second stack of three pages for brush size, lasso
 * and clone. Local helpers create labels and buttons and add them to their parent, while
 * makeSliderRow places the titled sliders and makeAdjustmentSlider also files them by id. Controls
 * needed later are kept in member pointers, so code that uses them has to wait until loadView has
 * run.
 */
#include "editor/DrawingToolbarController.h"

#include "editor/DrawingToolbarControllerSupport.h"
#include "editor/TKHistogramView.h"
#include "kit/NGButton.h"
#include "kit/NGTextView.h"
#include "kit/NGView.h"
#include "kit/ServiceUtils.h"
#include "kit/TKAttributedTextField.h"
#include "kit/TKButton.h"
#include "kit/TKDisablingView.h"
#include "kit/TKSlider.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/ImageDrawing.h"
#include "platform/appkit/ImageView.h"
#include "platform/foundation/Bundle.h"

#include <QPainter>

#include <cmath>

// The panel's controls, built in code. Pages are flipped, so every frame below is measured from
// the top of its page and the controls stay at the top when the window grows.

namespace {

constexpr double kMargin = 16;
// Width between the two side margins, which full-width controls fill exactly.
constexpr double kInnerWidth = DrawingToolbarController::kPanelWidth - 2 * kMargin;
constexpr Size kToolButton{40, 32};
constexpr Size kMethodButton{40, 40};
constexpr double kRowButtonWidth = 75;
constexpr double kRowButtonHeight = 26;
// Three buttons take 225 of the inner width and two gaps share the rest, so the outer buttons
// touch the margins. An inner width of 249, for example, would give gaps of 12.
constexpr double kRowGap = (kInnerWidth - 3 * kRowButtonWidth) / 2;
// Slider rows: the title on the left, the slider on the right.
constexpr double kSliderRow = 26;
constexpr double kSliderHeight = 24;
constexpr double kSliderTitleWidth = 76;
constexpr double kSliderValueWidth = 36;
// Top of the erase part, and its height.
constexpr double kErasePartTop = 220;
// Has to cover the lowest control in the part: the add-image button starts at 200 and is 32 high,
// so it ends at 232 and leaves 18 spare.
constexpr double kErasePartHeight = 250;

using toolpanel::localized;
using toolpanel::retinaScale;
using toolpanel::toolFace;

// A face of the named three-part set stretched to `size`.
PicturePtr stretchedFace(Size size, const std::string& base, bool pressed)
{
    return Picture::withSize(
        size,
        [&](GraphicsContext&) { ImageDrawing::drawNamedThreePartImage(Rect(0, 0, size.width, size.height), base, pressed); },
        retinaScale());
}

// `count` flipped pages stacked over `parent`, following its size; the first one is shown.
std::vector<View*> makePages(View* parent, int count)
{
    std::vector<View*> pages;
    for (int index = 0; index < count; ++index) {
        // A page copies the parent's bounds at this moment, so the parent needs its real size
        // before makePages is called; the resizing mask takes care of later changes.
        auto* page = new View(parent->bounds());
        page->setFlipped(true);
        page->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
        page->setHidden(index != 0);
        parent->addSubview(page);
        pages.push_back(page);
    }
    return pages;
}

// Makes static text: editing, selection, bezel and background are all switched off. The key is
// handed to the label as it is, whereas tool tips go through localized() first.
TKAttributedTextField* makeLabel(View* parent, const Rect& frame, const char* key, TextAlignment alignment)
{
    auto* label = new TKAttributedTextField(frame);
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setFont(Font::systemFontOfSize(11));
    label->setAlignment(alignment);
    label->setTextColor(Color::calibratedWhite(0.78));
    label->setStringValue(key);
    parent->addSubview(label);
    return label;
}

// A toggling icon button; the action sees it as sender.
template <class Action>
Button* makeToolButton(View* parent, const Rect& frame, const std::string& icon, const char* toolTipKey, int tag,
                       Action action)
{
    auto* button = new Button(frame);
    button->setButtonType(ButtonType::Toggle);
    button->setImagePosition(ImagePosition::ImageOnly);
    // Both faces are drawn for this frame's size, so a caller that wants another size has to pass
    // it here rather than resize the button afterwards.
    button->setImage(toolFace(frame.size, icon, false));
    button->setAlternateImage(toolFace(frame.size, icon, true));
    button->setTag(tag);
    button->setToolTip(QString::fromStdString(localized(toolTipKey)));
    button->setAction(std::move(action));
    parent->addSubview(button);
    return button;
}

// A titled kit button; momentary unless `toggles`.
template <class Action>
NGButton* makeTitledButton(View* parent, const Rect& frame, const char* titleKey, bool toggles, Action action)
{
    auto* button = new NGButton(frame, NGButton::NibLoading{});
    button->setButtonType(toggles ? ButtonType::Toggle : ButtonType::MomentaryPushIn);
    button->setThreePartImageName("toolbar_btn");
    button->setAlignment(TextAlignment::Center);
    button->setFont(Font::systemFontOfSize(11));
    // The chosen one of a group reads in the accent colour.
    button->setSelectedButtonFontColor(Color::calibratedRGB(0.94, 0.54, 0.14));
    button->setTitle(titleKey);
    // No nib loads this button, so its set-up hook is called by hand, after the face, font, colour
    // and title have been set. New settings of that kind belong above this call.
    button->awakeFromNib();
    button->setAction(std::move(action));
    parent->addSubview(button);
    return button;
}

// A push button with a title, on the raised button face.
TKAbstractButton* makeTextButton(View* parent, const Rect& frame, const char* titleKey)
{
    // Leaves the action unset; the caller attaches it to the returned button.
    auto* button = new TKButton(frame);
    button->setBehavior(TKAbstractButton::TKButtonBehaviorPush);
    button->setNormalStateImage(stretchedFace(frame.size, "button", false));
    button->setPushedStateImage(stretchedFace(frame.size, "button", true));
    button->setFont(Font::systemFontOfSize(12));
    button->setTitle(localized(titleKey));
    parent->addSubview(button);
    return button;
}

} // namespace

void DrawingToolbarController::loadView()
{
    auto* root = new NGView(Rect(0, 0, kPanelWidth, kPanelMinimumHeight));
    view_ = root;
    root->setAutoresizesSubviews(true);

    backgroundView_ = new TKDisablingView(root->bounds());
    backgroundView_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    backgroundView_->setAutoresizesSubviews(true);
    root->addSubview(backgroundView_);

    // The three tabs, one page each; the adjust and retouch pages are filled with their tabs.
    tabItems_ = makePages(backgroundView_, 3);

    // Help for whichever tab is shown: above the pages, kept at the top right.
    const Rect bounds = backgroundView_->bounds();
    // Added after the pages because later subviews lie on top, and a page would otherwise cover
    // it. The backing view is not flipped here, so y counts from the bottom: a button 24 high
    // starting 34 below the top edge leaves 10 above it.
    helpButton_ = makeToolButton(backgroundView_, Rect(bounds.width() - kMargin - 26, bounds.height() - 34, 26, 24),
                                 "tool_help", "Help", 0, [this](Control* sender) { helpButtonClick(sender); });
    // makeToolButton produces a toggle; help is a single action and must not stay lit after the
    // click.
    helpButton_->setButtonType(ButtonType::MomentaryPushIn);
    // The left and bottom margins are the flexible ones, which keeps the distances to the right
    // and top edges fixed.
    helpButton_->setAutoresizingMask(ViewMinXMargin | ViewMinYMargin);
    // The tab constants serve as indexes into tabItems_, so they have to be distinct and lie
    // between 0 and 2.
    buildDrawingTab(tabItems_[DrawingTab]);
    buildAdjustTab(tabItems_[AdjustTab]);
    buildRetouchTab(tabItems_[RetouchTab]);
}

void DrawingToolbarController::buildDrawingTab(View* page)
{
    makeLabel(page, Rect(kMargin, 14, 180, 16), "Tools", TextAlignment::Left);

    // Tool buttons; the tag is the inner page each one shows.
    double x = kMargin;
    // Each call hands out the next frame to the right, 44 further on, so the order of the calls is
    // the order on screen. The five tools start at x 16, 60, 104, 148 and 192.
    const auto nextTool = [&x] {
        const Rect frame(x, 36, kToolButton.width, kToolButton.height);
        x += kToolButton.width + 4;
        return frame;
    };
    drawMaskButton_ = makeToolButton(page, nextTool(), "tool_draw_mask", "Brush", 0,
                                     [this](Control* sender) { drawMaskButtonClick(sender); });
    // Shares tag 0 with the brush, since both tools use the brush size page.
    eraseMaskButton_ = makeToolButton(page, nextTool(), "tool_erase_mask", "Eraser", 0,
                                      [this](Control* sender) { eraseMaskButtonClick(sender); });
    // Matches the inner page shown at the start: makePages leaves page 0 visible, and that is the
    // brush's page.
    drawMaskButton_->setState(OnState);
    lassoButton_ = makeToolButton(page, nextTool(), "tool_free_lasso", "Lasso", 1,
                                  [this](Control* sender) { lassoButtonClick(sender); });
    cloneButton_ = makeToolButton(page, nextTool(), "tool_clone", "Clone", 2,
                                  [this](Control* sender) { cloneButtonClick(sender); });
    // The hand button shows and sets moveImage.
    movingImageButton_ = makeToolButton(page, nextTool(), "tool_move_image", "Hand", 0, [this](Control* sender) {
        // moveImage_ is tested after the setter has run, so the click handler is called when
        // moving has been switched on and not when it has been switched off.
        setMoveImage(!moveImage_);
        if (moveImage_)
            movingImageButtonClick(sender);
    });

    // Inner pages: 0 brush size, 1 lasso kinds, 2 clone brush.
    auto* inner = new View(Rect(kMargin, 80, kInnerWidth, 84));
    inner->setFlipped(true);
    page->addSubview(inner);
    // The pages take over the inner view's height of 84, and their contents have to fit in it: the
    // slider spans 24 to 48 and the presets 54 to 78.
    eraseClonePages_ = makePages(inner, 3);

    View* sizePage = eraseClonePages_[0];
    auto* sizeTitle = makeLabel(sizePage, Rect(0, 0, 160, 16), "Brush Size", TextAlignment::Left);
    // The minus and plus buttons lie inside the slider, which takes their clicks: the bar starts
    // after the minus, the plus sits after the value box.
    brushSizeSlider_ = new TKSlider(Rect(0, 24, kInnerWidth, 24));
    auto* minus = new ImageView(Rect(0, 0, 12, 24), Picture::imageNamed("slider_minus"));
    auto* plus = new ImageView(Rect(kInnerWidth - 12, 0, 12, 24), Picture::imageNamed("slider_plus"));
    brushSizeSlider_->addSubview(minus);
    brushSizeSlider_->addSubview(plus);
    sizePage->addSubview(brushSizeSlider_);
    // A width of 18 makes room for the minus, which is 12 wide, with 6 to spare before the bar.
    brushSizeSlider_->setNameTextFieldWidthNumber(18);
    brushSizeSlider_->setValueTextFieldWidthNumber(40);
    brushSizeSlider_->setDecreaseButton(minus);
    brushSizeSlider_->setIncreaseButton(plus);
    brushSizeSlider_->setDecreaseButtonImageName("slider_minus");
    brushSizeSlider_->setDecreaseButtonImageNameSelected("slider_minus_on");
    brushSizeSlider_->setIncreaseButtonImageName("slider_plus");
    brushSizeSlider_->setIncreaseButtonImageNameSelected("slider_plus_on");
    brushSizeSlider_->setSliderTitle(sizeTitle);
    // Stands in for the nib load and comes after the widths, the two buttons and the title are
    // set; makeSliderRow keeps the same order.
    brushSizeSlider_->awakeFromNib();
    // The size sliders of the clone page and the retouch tab call this handler too, so it has to
    // work with any of the three as sender.
    brushSizeSlider_->setTargetAction(this, &DrawingToolbarController::brushSliderValueChanged);

    View* lassoPage = eraseClonePages_[1];
    // Two equal columns with a gap of 6 between them.
    const double half = (kInnerWidth - 6) / 2;
    freeLassoButton_ = makeTitledButton(lassoPage, Rect(0, 4, half, kRowButtonHeight), "Free Lasso", true,
                                        [this](Control* sender) { freeLassoButtonClick(sender); });
    poligonalLassoButton_ = makeTitledButton(lassoPage, Rect(half + 6, 4, half, kRowButtonHeight), "Polygonal Lasso",
                                             true, [this](Control* sender) { poligonalLassoButtonClick(sender); });
    // One lasso kind is lit from the start, so the page never opens without a choice.
    freeLassoButton_->setState(OnState);

    // Brush presets under the size slider: a dot per size, its tag the size.
    constexpr int kPresetSizes[] = {20, 60, 120, 250};
    // The dots grow by a fixed 4 points, giving 4, 8, 12 and 16 for the sizes 20, 60, 120 and 250:
    // they show the order of the presets, not their scale.
    for (int index = 0; index < 4; ++index) {
        const int size = kPresetSizes[index];
        auto* preset = new Button(Rect(index * 30, 54, 26, 24));
        preset->setButtonType(ButtonType::MomentaryPushIn);
        preset->setImagePosition(ImagePosition::ImageOnly);
        // One pass per face: false draws the normal image and true the alternate one, which differ
        // in background and dot colour.
        for (const bool pressed : {false, true}) {
            const double dot = 4 + 4 * index;
            PicturePtr face = Picture::withSize(
                preset->frame().size,
                [&](GraphicsContext& context) {
                    ImageDrawing::drawNamedThreePartImage(Rect(0, 0, 26, 24), "toolbar_btn", pressed);
                    QPainter& painter = context.painter();
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(pressed ? QColor(0xf0, 0x8a, 0x24) : QColor(0xd9, 0xd9, 0xd9));
                    // Centres the dot on the 26 by 24 face; the third one, 12 across, lands at x 7
                    // and y 6.
                    painter.drawEllipse(GraphicsContext::toQt(Rect((26 - dot) / 2, (24 - dot) / 2, dot, dot)));
                },
                retinaScale());
            pressed ? preset->setAlternateImage(face) : preset->setImage(face);
        }
        preset->setTag(size);
        // The localized text needs a place marker such as %1, because arg() puts the size there.
        preset->setToolTip(QString::fromStdString(localized("Brush Preset")).arg(size));
        preset->setAction([this](Control* sender) { brushPresetClick(sender); });
        sizePage->addSubview(preset);
        brushPresetButtons_.push_back(preset);
    }

    buildClonePage(eraseClonePages_[2]);

    // Mask commands.
    const auto rowFrame = [](int column, double y) {
        // Columns run from 0 to 2. The precision buttons use these frames as well, which works
        // because the erase part starts at x 0 and so has the same side margins as the page.
        return Rect(kMargin + column * (kRowButtonWidth + kRowGap), y, kRowButtonWidth, kRowButtonHeight);
    };
    showMaskButton_ = makeTitledButton(page, rowFrame(0, 176), "Show Mask", true,
                                       [this](Control* sender) { showMaskButtonClick(sender); });
    // Inverting and clearing happen once per click, so these two are momentary, while Show Mask
    // stays on or off.
    invertMaskButton_ = makeTitledButton(page, rowFrame(1, 176), "Invert Mask", false,
                                         [this](Control* sender) { invertMaskButtonClick(sender); });
    clearMaskButton_ = makeTitledButton(page, rowFrame(2, 176), "Clear Mask", false,
                                        [this](Control* sender) { clearMaskButtonClick(sender); });

    // The erase part: methods, precisions, Erase, extra source images.
    disablingView_ = new TKDisablingView(Rect(0, kErasePartTop, kPanelWidth, kErasePartHeight));
    // Frames inside count from the top of this part, so y 112 here is 332 on the page.
    disablingView_->setFlipped(true);
    page->addSubview(disablingView_);
    View* erase = disablingView_;

    makeLabel(erase, Rect(kMargin, 0, 180, 16), "Method", TextAlignment::Left);
    const char* const methodIcons[] = {"method_wormhole", "method_shapeshift", "method_twister"};
    const char* const methodTitles[] = {"Wormhole", "Shapeshift", "Twister"};
    // Pointers to the member fields let the loop fill them. Their order has to agree with the
    // icons and titles above, with eraseMethodButton and with kMethodNames, since all of them use
    // the same method number.
    Button** const methodButtons[] = {&eraseMethod1Button_, &eraseMethod2Button_, &eraseMethod3Button_};
    for (int method = 0; method < 3; ++method) {
        // Buttons and labels are centred on one column line. For the first method it is at 16 +
        // 37.5 = 53.5, so the button, 40 wide, starts at 33.5 and the label, 75 wide, at 16.
        const double centre = kMargin + kRowButtonWidth / 2 + method * (kRowButtonWidth + kRowGap);
        auto* button = new Button(Rect(centre - kMethodButton.width / 2, 22, kMethodButton.width, kMethodButton.height));
        button->setButtonType(ButtonType::Toggle);
        button->setImagePosition(ImagePosition::ImageOnly);
        button->setImage(Picture::imageNamed(methodIcons[method]));
        button->setAlternateImage(Picture::imageNamed(std::string(methodIcons[method]) + "_on"));
        button->setTag(method);
        // Named as the label under it says; the tool tip describes it.
        button->setAccessibleName(Bundle::mainBundle().localizedString(QString::fromLatin1(methodTitles[method])));
        erase->addSubview(button);
        *methodButtons[method] = button;
        makeLabel(erase, Rect(centre - kRowButtonWidth / 2, 64, kRowButtonWidth, 16), methodTitles[method],
                  TextAlignment::Center);
    }
    // Connected after the loop because the fields are null or stale until it has filled them, and
    // because each button has a handler of its own.
    eraseMethod1Button_->setTargetAction(this, &DrawingToolbarController::eraseMethod1Click);
    eraseMethod2Button_->setTargetAction(this, &DrawingToolbarController::eraseMethod2Click);
    eraseMethod3Button_->setTargetAction(this, &DrawingToolbarController::eraseMethod3Click);

    makeLabel(erase, Rect(kMargin, 90, 180, 16), "Precision", TextAlignment::Left);
    const char* const precisionTitles[] = {"Normal", "High", "Highest"};
    NGButton** const precisionButtons[] = {&normalErasePrecision_, &highErasePrecision_, &highestErasePrecision_};
    // Both arrays have three entries, so kPrecisionCount must not exceed 3 unless they grow with
    // it.
    for (int tag = 0; tag < kPrecisionCount; ++tag) {
        NGButton* button = makeTitledButton(erase, rowFrame(tag, 112), precisionTitles[tag], true,
                                            [this](Control* sender) { eraseQualityControlClicked(sender); });
        // eraseQualityControlClicked passes this tag on, and qualityForPrecisionTag turns 0, 1 and
        // 2 into 0.0, 0.5 and 1.0.
        button->setTag(tag);
        *precisionButtons[tag] = button;
    }

    eraseButton_ = new TKButton(Rect(kMargin, 152, kInnerWidth, 34));
    eraseButton_->setBehavior(TKAbstractButton::TKButtonBehaviorPush);
    // Orange while it starts an erase; sunk while the results of the current mask are on offer.
    eraseButton_->setNormalStateImage(stretchedFace(eraseButton_->frame().size, "tab", true));
    eraseButton_->setPushedStateImage(stretchedFace(eraseButton_->frame().size, "button", true));
    eraseButton_->setFont(Font::boldSystemFontOfSize(13));
    eraseButton_->setTitle(localized("Erase"));
    eraseButton_->setTargetAction(this, &DrawingToolbarController::eraseButtonClick);
    erase->addSubview(eraseButton_);

    addImageButton_ = makeToolButton(erase, Rect(kMargin, 200, kToolButton.width, kToolButton.height),
                                     "tool_add_image", "Add Image for Erasing", 0,
                                     [this](Control* sender) { addImageForErasingButtonClick(sender); });
    // Replaces the toggle type from makeToolButton, as adding an image leaves no state to show.
    addImageButton_->setButtonType(ButtonType::MomentaryPushIn);
    addImageButton_->setAccessibleName(QString::fromStdString(localized("Add Source Photo...")));
    // The icon alone does not say what it adds.
    makeLabel(erase, Rect(kMargin + kToolButton.width + 8, 208, 124, 16), "Add Source Photo...", TextAlignment::Left);
    // The label before it runs from 64 to 188 and the count starts at 192, so a wider label would
    // run into it.
    imagesCountTextView_ = new NGTextView(Rect(kMargin + kToolButton.width + 136, 203, 60, 26));
    imagesCountTextView_->setTextColor(Color::calibratedWhite(0.9));
    imagesCountTextView_->setStyle(NGTextView::Plain);
    imagesCountTextView_->setEditable(false);
    // Stays hidden until setCountOfImagesForErase receives a count above zero.
    imagesCountTextView_->setHidden(true);
    erase->addSubview(imagesCountTextView_);
}

TKSlider* DrawingToolbarController::makeAdjustmentSlider(View* page, double y, AdjustmentId id, const char* titleKey)
{
    TKSlider* slider = makeSliderRow(page, y, titleKey);
    // The id is captured by value, so one handler serves all adjustment sliders and still learns
    // which of them moved.
    slider->setAction([this, id](Control* sender) { adjustmentSliderValueChanged(id, sender); });
    // The id's number is the index, so an id may appear in one row only; a second slider with the
    // same id would replace the first in this table.
    adjustmentSliders_[std::size_t(id)] = slider;
    return slider;
}

TKSlider* DrawingToolbarController::makeSliderRow(View* page, double y, const char* titleKey)
{
    // The title sits 4 lower than the slider, which centres its height of 16 on the slider's 24.
    auto* title = makeLabel(page, Rect(kMargin, y + 4, kSliderTitleWidth, 16), titleKey, TextAlignment::Left);
    auto* slider = new TKSlider(
        Rect(kMargin + kSliderTitleWidth, y, kInnerWidth - kSliderTitleWidth, kSliderHeight));
    slider->setValueTextFieldWidthNumber(kSliderValueWidth);
    slider->setSliderTitle(title);
    page->addSubview(slider);
    slider->awakeFromNib();
    return slider;
}

void DrawingToolbarController::buildClonePage(View* page)
{
    // The page lies inside the tab's margins already.
    auto* rows = new View(Rect(-kMargin, 0, kPanelWidth, page->frame().height()));
    rows->setFlipped(true);
    page->addSubview(rows);
    // makeSliderRow adds kMargin to x and the shifted container takes it off again, so the titles
    // start at the page's left edge. The rows begin at 0, 26 and 52, and the last ends at 76,
    // inside the page's height of 84.
    brushSizeCloneSlider_ = makeSliderRow(rows, 0, "Size");
    softnessCloneSlider_ = makeSliderRow(rows, kSliderRow, "Softness");
    opacityCloneSlider_ = makeSliderRow(rows, 2 * kSliderRow, "Opacity");
    brushSizeCloneSlider_->setTargetAction(this, &DrawingToolbarController::brushSliderValueChanged);
    softnessCloneSlider_->setTargetAction(this, &DrawingToolbarController::softnessSliderValueChanged);
    opacityCloneSlider_->setTargetAction(this, &DrawingToolbarController::opacitySliderValueChanged);
}

void DrawingToolbarController::buildAdjustTab(View* page)
{
    // The histogram fills the top, the sliders hang below it.
    histogram_ = new TKHistogramView(Rect(kMargin, 40, kInnerWidth, 100));
    page->addSubview(histogram_);
    struct Row
    {
        AdjustmentId id;
        const char* title;
    };
    // The order here is the order on screen only; sliders are found by id, so rows can change
    // places without touching other code.
    constexpr Row rows[] = {
        {AdjustmentId::Exposure, "Exposure"},     {AdjustmentId::Brightness, "Brightness"},
        {AdjustmentId::Saturation, "Saturation"}, {AdjustmentId::Contrast, "Contrast"},
        {AdjustmentId::Hue, "Hue"},               {AdjustmentId::Blur, "Blur"},
        {AdjustmentId::Temperature, "Temperature"}, {AdjustmentId::Tint, "Tint"},
        {AdjustmentId::Highlight, "Highlights"},  {AdjustmentId::Clarity, "Clarity"},
        {AdjustmentId::Sharpen, "Sharpen"},       {AdjustmentId::Noise, "Noise"},
        {AdjustmentId::Shadow, "Shadows"},
    };
    // Starts 10 below the histogram, which ends at 140.
    double y = 150;
    for (const Row& row : rows) {
        makeAdjustmentSlider(page, y, row.id, row.title);
        y += kSliderRow;
    }
    // After thirteen rows y is 150 + 13 * 26 = 488, so Reset starts at 496 and ends at 522.
    // Another row would move it down by 26.
    resetButton_ = makeTextButton(page, Rect(kMargin, y + 8, kInnerWidth, 26), "Reset");
    resetButton_->setAction([this](Control*) { resetButtonClick(); });
}

void DrawingToolbarController::buildRetouchTab(View* page)
{
    makeLabel(page, Rect(kMargin, 14, 180, 16), "Tools", TextAlignment::Left);
    drawMaskRetouchButton_ =
        makeToolButton(page, Rect(kMargin, 36, kToolButton.width, kToolButton.height), "tool_draw_mask", "Brush", 0,
                       [this](Control* sender) { drawMaskButtonClick(sender); });
    // The two retouch tools call the same handlers as the mask tools of the drawing tab, so those
    // handlers can receive a sender from either tab.
    eraseMaskRetouchButton_ = makeToolButton(
        page, Rect(kMargin + kToolButton.width + 4, 36, kToolButton.width, kToolButton.height), "tool_erase_mask",
        "Eraser", 0, [this](Control* sender) { eraseMaskButtonClick(sender); });

    double y = 76;
    brushSizeRetouchSlider_ = makeSliderRow(page, y, "Size");
    // The argument itself moves y on, which puts the three rows at 76, 102 and 128 and leaves y at
    // the last row, not below it.
    softnessRetouchSlider_ = makeSliderRow(page, y += kSliderRow, "Softness");
    opacityRetouchSlider_ = makeSliderRow(page, y += kSliderRow, "Opacity");
    brushSizeRetouchSlider_->setTargetAction(this, &DrawingToolbarController::brushSliderValueChanged);
    softnessRetouchSlider_->setTargetAction(this, &DrawingToolbarController::softnessSliderValueChanged);
    opacityRetouchSlider_->setTargetAction(this, &DrawingToolbarController::opacitySliderValueChanged);

    struct Row
    {
        AdjustmentId id;
        const char* title;
    };
    // These ids are separate from those of the adjust tab even where the titles agree; sharing one
    // would make this tab overwrite the other's slider in adjustmentSliders_.
    constexpr Row rows[] = {
        {AdjustmentId::BrightnessBackground, "Brightness"}, {AdjustmentId::SaturationBackground, "Saturation"},
        {AdjustmentId::HueBackground, "Hue"},               {AdjustmentId::ClarityBackground, "Clarity"},
        {AdjustmentId::ContrastBackground, "Contrast"},     {AdjustmentId::BlurBackground, "Blur"},
        {AdjustmentId::SharpenBackground, "Sharpen"},       {AdjustmentId::LightenBackground, "Lighten"},
        {AdjustmentId::DarkenBackground, "Darken"},         {AdjustmentId::ExposureBackground, "Exposure"},
        {AdjustmentId::ShadowBackground, "Shadows"},        {AdjustmentId::TemperatureBackground, "Temperature"},
        {AdjustmentId::TintBackground, "Tint"},             {AdjustmentId::HighlightBackground, "Highlights"},
        {AdjustmentId::RedBackground, "Red"},               {AdjustmentId::GreenBackground, "Green"},
        {AdjustmentId::BlueBackground, "Blue"},
    };
    // Steps past the Opacity row and adds 10 to set the groups apart: 128 + 26 + 10 = 164.
    y += kSliderRow + 10;
    for (const Row& row : rows) {
        makeAdjustmentSlider(page, y, row.id, row.title);
        y += kSliderRow;
    }
    const double half = (kInnerWidth - 6) / 2;
    // Seventeen rows bring y to 164 + 17 * 26 = 606, so the two buttons share a line from 614 to
    // 640.
    resetButton2_ = makeTextButton(page, Rect(kMargin, y + 8, half, 26), "Reset");
    resetButton2_->setAction([this](Control* sender) { resetButtonRetouchClick(sender); });
    applyRetouchButton_ = makeTextButton(page, Rect(kMargin + half + 6, y + 8, half, 26), "Apply");
    applyRetouchButton_->setAction([this](Control* sender) { applyRetouchButtonClick(sender); });
}


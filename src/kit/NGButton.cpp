/*
 * Draws a push button from bundle images and keeps its look in step with its flags. initialize()
 * places the icon, makes titles and faces and then opens validateState(), which does nothing until
 * then. Afterwards setEnabled() and highlightOnMouse() change a flag and let validateState() pick
 * the image, and drawRect() paints the face with the title over it. Two enabled flags are at work:
 * the button's own decides whether mouse events count, the base control's whether the face is
 * dimmed.
 */
#include "kit/NGButton.h"

#include "kit/NGButtonCell.h"
#include "kit/ServiceUtils.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageDrawing.h"
#include "platform/appkit/ImageView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"

#include <cmath>

namespace {

bool imageExists(const std::string& name)
{
    return !name.empty() && Picture::imageNamed(name) != nullptr;
}

// The suffix follows the part name: base "tab" with "_on" asks for "tab_left_on", "tab_center_on"
// and "tab_right_on". One missing part makes the whole set count as absent.
bool threePartExists(const std::string& base, const std::string& suffix)
{
    return imageExists(base + "_left" + suffix) && imageExists(base + "_center" + suffix) &&
           imageExists(base + "_right" + suffix);
}

// A face of `size` from a three-part set (the "_on" parts when `pressed`).
PicturePtr threePartFace(Size size, const std::string& base, bool pressed)
{
    return Picture::withSize(
        size,
        [&](GraphicsContext&) {
            ImageDrawing::drawNamedThreePartImage(Rect(0, 0, size.width, size.height), base, pressed);
        },
        ServiceUtils::isRetina() ? 2.0 : 1.0);
}

} // namespace

NGButton::NGButton(const Rect& frame) : Button(frame)
{
    setFlipped(true);
    // Deferred so that the creator's settings made right after construction count; a button
    // destroyed before then is never initialised.
    Dispatch::performAfterDelay(this, "initialize", [this] { initialize(); }, std::chrono::seconds(0));
}

NGButton::NGButton(const Rect& frame, NibLoading) : Button(frame)
{
    // Nothing is queued here; until awakeFromNib() runs, validateState() returns without showing
    // anything.
    setFlipped(true);
}

void NGButton::awakeFromNib()
{
    initialize();
}

void NGButton::initialize()
{
    if (!wantsLayer() && !noNeedWantsLayer_)
        setWantsLayer(true);

    // The icon goes in before the titles are made, because makeTitle() measures and moves it. On a
    // repeated call the former view is taken out first.
    if (imageExists(iconImageName_)) {
        const PicturePtr icon = Picture::imageNamed(iconImageName_);
        if (iconImageView_)
            iconImageView_->removeFromSuperviewAndRelease();
        iconImageView_ = new ImageView(Rect(Point(), icon->size()), icon);
        addSubview(iconImageView_);
    }

    // A title set earlier was built from the properties of that moment; setting it again applies
    // the present icon, colours and offsets.
    const std::string currentTitle = title();
    setTitle(currentTitle);
    setAlternateTitle(alternateTitle().empty() ? currentTitle : alternateTitle());

    isEnabledInternally_ = true;

    if (dropDown_) {
        if (const PicturePtr arrow = Picture::imageNamed("dropdown_arrow")) {
            const Size size = arrow->size();
            // The arrow keeps 10 points from the right edge: in a 100 × 25 button an 8 × 5 arrow
            // lands at x = 100 - 10 - 8 = 82 and y = 10 + 1 = 11.
            const double x = frame().width() - 10 - size.width;
            const double y = std::ceil((frame().height() - size.height) / 2) + 1;
            addSubview(new ImageView(Rect(x, y, size.width, size.height), arrow));
        }
    }

    // The order matters: validateState() shows the default image that buildFaces() fills in, and
    // it returns at once while initialized_ is false.
    buildFaces();

    initialized_ = true;
    validateState();
}

// An image already set wins over a three-part name and becomes the default face; with neither, the
// "button" set is drawn. Three-part faces are drawn for the frame size of this moment.
void NGButton::buildFaces()
{
    const Size size = frame().size;
    if (!image() && threePartImageName_.empty()) {
        PicturePtr face = threePartFace(size, "button", false);
        setImage(face);
        defaultImage_ = face;
    } else if (image()) {
        defaultImage_ = image();
        addTrackingRect(bounds(), this, false);
    } else {
        const std::string& base = threePartImageName_;
        if (threePartExists(base, "")) {
            PicturePtr face = threePartFace(size, base, false);
            setImage(face);
            defaultImage_ = face;
        }
        // Without a complete "_on" set the plain parts serve for the pressed look too. If neither
        // set is complete, the alternate image stays as it was.
        const bool pressedParts = threePartExists(base, "_on");
        if (pressedParts || threePartExists(base, ""))
            setAlternateImage(threePartFace(size, base, pressedParts));
    }
}

const Color& NGButton::buttonFontColor()
{
    if (!buttonFontColor_)
        buttonFontColor_ = fontColor();
    return *buttonFontColor_;
}

const Color& NGButton::selectedButtonFontColor()
{
    // The title colour is copied on first use, so a later setButtonFontColor() no longer reaches
    // the alternate title.
    if (!selectedButtonFontColor_)
        selectedButtonFontColor_ = buttonFontColor();
    return *selectedButtonFontColor_;
}

Color NGButton::fontColor()
{
    return Color::calibratedWhite(0.95, 1.0);
}

AttributedString NGButton::makeTitle(const std::string& key, const Color& color, bool alternate)
{
    // A drop-down title is left-aligned with a fixed offset of 10; alignment() and
    // horizontalOffset_ are not used for these attributes.
    TextAttributes attributes =
        dropDown_ ? NGButtonCell::titleAttributes(TextAlignment::Left, 10, shadowOffset_, color, font(), baselineOffset_)
                  : NGButtonCell::titleAttributes(alignment(), horizontalOffset_, shadowOffset_, color, font(),
                                                  baselineOffset_);
    TextAttributes underlined = attributes;
    if (underlineText_) {
        underlined.underlineStyle = UnderlineStyleSingle;
        underlined.underlineColor = color;
    }

    const QString text = Bundle::mainBundle().localizedString(QString::fromStdString(key));
    AttributedString result(text, underlined);

    // The text is measured first, then icon and indent are derived from its width. With a 100 × 30
    // button, a 16 × 16 icon, text 40 wide and no offsets, halfIcon is 8, the icon goes to x = 50
    // - 20 - 8 + 1 = 23 and y = 7 - 2 = 5, and the text starts at 8 + 30 + 2 = 40, one point after
    // the icon ends at 39.
    if (iconImageView_ && !key.empty() && alignment() == TextAlignment::Center) {
        const Size buttonSize = frame().size;
        const Size iconSize = iconImageView_->frame().size;
        const float textWidth = float(result.size().width);
        const float halfIcon = std::floor(float(iconSize.width) / 2);
        const float x = std::ceil(float(horizontalOffset_) +
                                  (float(buttonSize.width) / 2 - textWidth / 2 - halfIcon)) + 1;
        const float centreY = float(buttonSize.height) / 2 - float(iconSize.height) / 2 - float(baselineOffset_);
        const float y = alternate ? std::round(centreY - 2) : std::round(centreY) - 2;
        // Title and alternate title move the same icon view, so whichever was set last decides its
        // position.
        iconImageView_->setFrameOrigin(Point(x, y));

        // Icon and text become one group centred in the button.
        ParagraphStyle paragraph = *attributes.paragraphStyle;
        paragraph.alignment = TextAlignment::Left;
        paragraph.firstLineHeadIndent =
            halfIcon + float(horizontalOffset_) + std::round((float(buttonSize.width) - textWidth) / 2) + 2;
        attributes.paragraphStyle = paragraph;
        result = AttributedString(text, attributes);
    }
    return result;
}

void NGButton::setTitle(const std::string& key)
{
    setAttributedTitle(makeTitle(key, buttonFontColor(), false));
}

void NGButton::setAlternateTitle(const std::string& key)
{
    setAttributedAlternateTitle(makeTitle(key, selectedButtonFontColor(), true));
}

void NGButton::setEnabled(bool enabled)
{
    // An unchanged value returns early and keeps the highlight; a real change drops it, so a
    // button enabled again starts with its default face.
    if (enabled == isEnabledInternally_)
        return;
    isHighlighted_ = false;
    isEnabledInternally_ = enabled;
    validateState();
}

void NGButton::superSetEnabled(bool enabled)
{
    Control::setEnabled(enabled);
}

// If no highlighted image can be found, validateState() sets the flag back to false and leaves the
// face alone, so isMouseHighlighted() does not report a look that was never shown.
void NGButton::highlightOnMouse(bool highlighted)
{
    if (!isEnabled() || highlighted == isHighlighted_)
        return;
    isHighlighted_ = highlighted;
    validateState();
}

void NGButton::setState(int state)
{
    Button::setState(state);
    redrawingHack();
}

void NGButton::validateState()
{
    // Before initialisation a changed flag is only stored, as the default face may not exist yet.
    if (!initialized_)
        return;
    if (isEnabledInternally_) {
        if (iconImageView_)
            iconImageView_->setAlphaValue(1.0);
        Control::setEnabled(true);
        setAlphaValue(1.0);
        if (isHighlighted_) {
            if (PicturePtr highlighted = imageExists(highlightedImageName_) ? Picture::imageNamed(highlightedImageName_)
                                                                            : nullptr)
                setImage(std::move(highlighted));
            else
                isHighlighted_ = false;
        } else {
            setImage(defaultImage_);
        }
    } else {
        if (iconImageView_)
            iconImageView_->setAlphaValue(0.5);
        // With a disabled image the base flag is left alone, so drawRect() does not dim it.
        // Without one the base flag is cleared, and the face already set is painted at half
        // strength.
        if (PicturePtr disabled = imageExists(disabledImageName_) ? Picture::imageNamed(disabledImageName_) : nullptr)
            setImage(std::move(disabled)); // the base stays enabled; the mouse handlers refuse clicks
        else
            Control::setEnabled(false);
    }
    redrawingHack();
}

void NGButton::redrawingHack()
{
    display();
}

void NGButton::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    // Momentary style holds the button on only while pressed: mouseUp() turns it off again, and
    // the base class does not see this press.
    if (hasMomentaryStyle_) {
        setState(OnState);
        setHighlighted(true);
        return;
    }
    // Here the press itself toggles the state and sends the action. The state changes first, so
    // the action's receiver reads the new one.
    if (momentaryAction_) {
        setState(state() == OnState ? OffState : OnState);
        sendAction();
        return;
    }
    highlightOnMouse(false);
    Button::mouseDown(event);
}

void NGButton::mouseUp(const Event& event)
{
    // With momentaryAction_ the press has already done the work, so the release is swallowed.
    if (!isEnabled() || momentaryAction_)
        return;
    // The state is switched off before the base class handles the release.
    if (hasMomentaryStyle_ && state() == OnState) {
        setState(OffState);
        setHighlighted(false);
    }
    Button::mouseUp(event);
}

void NGButton::drawRect(const Rect&)
{
    // The face fills the button (stretched after a resize); the base control's flag, not the
    // button's own, dims it, so a disabled image shows at full strength.
    const Rect b = bounds();
    // The qualified call reads the base flag; plain isEnabled() would return the button's own.
    const bool baseEnabled = Control::isEnabled();
    if (const PicturePtr face = shownImage())
        face->drawInRect(b, Rect(), CompositingOperation::SourceOver, baseEnabled ? 1.0 : 0.5);
    const AttributedString& text = shownTitle();
    if (!text.empty()) {
        // The wrapped text is centred by its height at the button's width: 17 points in a 30-point
        // button leave floor(6.5) = 6 before it.
        const double height = text.heightForWidth(b.width());
        text.drawInRect(Rect(b.minX(), b.minY() + std::floor((b.height() - height) / 2), b.width(), height));
    }
}

/*
 * Restyles whatever title the button gets and draws its background pictures from image parts.
 * setTitle() and awakeFromNib() lead to validateTitle(), setButtonSizeType() to validateImages();
 * the two halves do not depend on each other.
 */
#include "kit/NGDialogButton.h"

#include "kit/ServiceUtils.h"
#include "platform/appkit/ImageDrawing.h"

NGDialogButton::NGDialogButton(const Rect& frame) : Button(frame)
{
    validateTitle();
}

void NGDialogButton::awakeFromNib()
{
    validateTitle();
}

void NGDialogButton::setButtonSizeType(int type)
{
    buttonSizeType_ = type;
    validateImages();
}

void NGDialogButton::setTitle(const std::string& title)
{
    // The base class stores the title first, since validateTitle() reads it back and restyles it.
    Button::setTitle(title);
    validateTitle();
}

void NGDialogButton::validateImages()
{
    const std::string suffix = buttonSizeType_ == 0 ? "" : "_big";
    // The pictures are made for the width at this moment; after a change of width validateImages()
    // has to run again.
    const Size size(frame().width(), buttonSizeType_ == 0 ? 31 : 45);
    const PicturePtr left = Picture::imageNamed("btn_left" + suffix);
    const PicturePtr center = Picture::imageNamed("btn_center" + suffix);
    const PicturePtr right = Picture::imageNamed("btn_right" + suffix);
    const auto face = [&](double fraction) {
        return Picture::withSize(
            size,
            [&](GraphicsContext&) {
                ImageDrawing::drawThreePartImage(Rect(Point(), size), left, center, right, false,
                                                 CompositingOperation::SourceOver, fraction);
            },
            ServiceUtils::isRetina() ? 2.0 : 1.0);
    };
    setAlternateImage(face(0.6));
    setImage(face(1.0));
}

void NGDialogButton::validateTitle()
{
    AttributedString title = attributedTitle();
    if (title.empty())
        return;
    // The first character's attributes, font included, are spread over the whole title.
    TextAttributes attributes = title.attributesAtIndex(0);
    attributes.foregroundColor = Color::whiteColor();
    ParagraphStyle paragraph = attributes.paragraphStyle.value_or(ParagraphStyle());
    paragraph.alignment = TextAlignment::Center;
    attributes.paragraphStyle = paragraph;
    attributes.baselineOffset = 2.0;
    title.setAttributes(attributes, 0, title.length());
    // Not setTitle(), which would call this method again without end.
    setAttributedTitle(title);
}

#pragma once

// Small helpers shared by the tool panel's source files.

#include "kit/ServiceUtils.h"
#include "kit/TKSlider.h"
#include "platform/appkit/ImageDrawing.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/Control.h"
#include "platform/foundation/Bundle.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace toolpanel {

inline bool isOn(const Control* button)
{
    return button && button->state() != OffState;
}

inline void setOn(Control* button, bool on)
{
    if (button)
        button->setState(on ? OnState : OffState);
}

inline std::string localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key)).toStdString();
}

// The slider's value; a slider with a centred display reads clamped into its range.
inline double validateValueForSlider(const TKSlider* slider)
{
    const double value = slider->doubleValue();
    if (!slider->isShowNegativeValue())
        return value;
    return std::clamp(value, slider->minValue(), slider->maxValue());
}

// The kit's value box lays its text view 3 points past each side of the box, which clips it,
// and gives it less height than a line of its font; keep the number whole inside the box.
inline void fitValueBox(TKSlider* slider)
{
    TKSliderValueField* box = slider->valueLabel();
    NGTextView* text = box ? box->valueTextField() : nullptr;
    if (!text)
        return;
    constexpr double kLineHeight = 18;
    text->setTextContainerInset({0, 0});
    text->setFrame(Rect(0, std::round((box->frame().height() - kLineHeight) / 2), box->frame().width(), kLineHeight));
}

// Scale of the pictures drawn for the buttons.
inline double retinaScale()
{
    return ServiceUtils::isRetina() ? 2.0 : 1.0;
}

// A tool face: the toolbar button's parts with the icon centred on them, orange while on.
inline PicturePtr toolFace(Size size, const std::string& icon, bool on)
{
    return Picture::withSize(
        size,
        [&](GraphicsContext&) {
            ImageDrawing::drawNamedThreePartImage(Rect(0, 0, size.width, size.height), "toolbar_btn", on);
            if (const PicturePtr glyph = Picture::imageNamed(on ? icon + "_on" : icon)) {
                const Size g = glyph->size();
                glyph->drawInRect(Rect(std::round((size.width - g.width) / 2), std::round((size.height - g.height) / 2),
                                       g.width, g.height));
            }
        },
        retinaScale());
}

} // namespace toolpanel

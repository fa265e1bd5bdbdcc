/*
 * Loads the numbered frames, centres a sublayer in the view's own layer and gives it the looping
 * animation, all during construction.
 */
#include "kit/TKSpinner.h"

#include "kit/ViewAdditional.h"
#include "platform/appkit/Layer.h"

#include <QString>

#include <cmath>

TKSpinner::TKSpinner(const Rect& frame) : View(frame)
{
    commonInit();
}

void TKSpinner::commonInit()
{
    std::vector<PicturePtr> frames;
    for (int i = 0; i <= 10; ++i) {
        const QString name = i < 10 ? QStringLiteral("spinner0%1").arg(i) : QStringLiteral("spinner%1").arg(i);
        frames.push_back(Picture::imageNamed(name.toStdString())); // a missing frame stays empty
    }
    setWantsLayer(true);
    auto sublayer = std::make_unique<Layer>();
    // The last frame sets the size for the whole animation. The gap is rounded before it is
    // halved, so a gap of 66.6 becomes 67 and the origin 33.5.
    const Size last = frames.back() ? frames.back()->size() : Size();
    const Rect host = layer()->bounds();
    sublayer->setFrame(Rect(std::round(float(host.size.width - last.width)) * 0.5,
                            std::round(float(host.size.height - last.height)) * 0.5, last.width, last.height));
    sublayer->addContentsAnimation(std::move(frames), 1.0, -1);
    animationLayer_ = layer()->addSublayer(std::move(sublayer));
    ViewAdditional::fixSublayersPositions(this);
}

/*
 * Builds test images and the window with a canvas that the view tests share, and turns plain
 * points into mouse events for it. The fixture fixes the outside conditions first, such as
 * settings, animation and time, and creates the view last, so the view starts under them.
 */
#include "canvas/TKImageViewTestSupport.h"

#include "filters/CustomFilterRegistration.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Picture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"

#include <QPainter>

// Without a pixel function the image is plain opaque grey. Every call makes a new object, so a
// test of object identity has to reuse one result.
std::shared_ptr<AppImage> makeImage(int width, int height, const std::function<std::uint32_t(int, int)>& pixel)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (pixel) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, pixel(x, y));
    } else {
        image.fill(0xff808080);
    }
    return AppImage::withBitmap(Picture::bitmapFromQImage(image));
}

QImage imagePixels(const AppImage& image)
{
    return Picture::qImageFromBitmap(*image.bitmap()).convertToFormat(QImage::Format_ARGB32);
}

CanvasFixture::CanvasFixture()
{
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
    UserDefaults::useTemporaryStoreForTesting();
    CustomFilterRegistration::registerCustomFilters();
    Animator::setInstant(true);
    Dispatch::setManualClock(true);
    Event::resetClickCount();
    view = new TKImageView(Rect(0, 0, 1030, 830));
    window.contentView()->addSubview(view);
    view->setDelegate(&delegate);
}

// Animation and clock are set through static calls and would otherwise carry over into later
// tests. This body runs before the window member is destroyed.
CanvasFixture::~CanvasFixture()
{
    Dispatch::setManualClock(false);
    Animator::setInstant(false);
}

void CanvasFixture::down(Point p, int clicks, std::uint64_t flags)
{
    view->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, p, flags, clicks, &window));
}

void CanvasFixture::drag(Point p)
{
    view->mouseDragged(Event::mouseEvent(EventType::LeftMouseDragged, p, 0, 1, &window));
}

void CanvasFixture::up(Point p)
{
    view->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, p, 0, 1, &window));
}

QImage CanvasFixture::render()
{
    QImage image(1030, 830, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view->render(&image);
    // Painting uses premultiplied colour; the conversion lets tests compare plain 0xAARRGGBB
    // values.
    return image.convertToFormat(QImage::Format_ARGB32);
}

QRgb CanvasFixture::pixelAt(const QImage& image, double x, double y)
{
    // Image rows count from the top, so y = 0 reads row 829 of 830; fractions are cut off.
    return image.pixel(int(x), image.height() - 1 - int(y));
}

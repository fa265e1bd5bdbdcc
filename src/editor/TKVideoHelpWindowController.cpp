/*
 * Builds a window with a black movie view and a centred title, and passes a bundle movie to an
 * outside player. setVideoName() only stores the name; playVideo() then looks the file up through
 * movieFile() and sets the title and playing_ from the result. A resize is answered by setting the
 * window's height again from its width.
 */
#include "editor/TKVideoHelpWindowController.h"

#include "kit/ServiceUtils.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/View.h"
#include "platform/foundation/Bundle.h"

#include <QFileInfo>
#include <QLineEdit> // TextField.h needs the editor class complete
#include <QUrl>

#include <cmath>

namespace {

constexpr double kWidth = 640;

// The movie's view: black, as a player's.
class MovieView : public View
{
public:
    using View::View;
    void drawRect(const Rect&) override { Color::blackColor().fillRect(bounds()); }
};

} // namespace

TKVideoHelpWindowController::TKVideoHelpWindowController() = default;

std::unique_ptr<Window> TKVideoHelpWindowController::makeWindow()
{
    // 640 / (16 / 9.25) gives 370. windowDidResize() uses the same ratio.
    const double height = std::round(kWidth / kAspectRatio);
    auto window = std::make_unique<Window>(Rect(0, 0, kWidth, height),
                                           WindowStyleTitled | WindowStyleClosable | WindowStyleResizable);
    window->setClosesOnEscape(true);
    View* content = window->contentView();
    movieView_ = new MovieView(content->bounds());
    movieView_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    content->addSubview(movieView_);
    // With a height of 370 the label spans 173 to 197, centred on 185. The two flexible vertical
    // margins keep it centred when the view grows.
    movieTitleField_ = TextField::labelWithString("", Rect(20, height / 2 - 12, kWidth - 40, 24));
    movieTitleField_->setAlignment(TextAlignment::Center);
    movieTitleField_->setTextColor(Color::whiteColor());
    movieTitleField_->setAutoresizingMask(ViewWidthSizable | ViewMinYMargin | ViewMaxYMargin);
    movieView_->addSubview(movieTitleField_);
    return window;
}

void TKVideoHelpWindowController::setVideoName(std::string name)
{
    videoName_ = std::move(name);
}

QString TKVideoHelpWindowController::movieFile() const
{
    const QFileInfo name(QString::fromStdString(videoName_));
    // Only a plain file name of the bundle: nothing that leads out of it.
    if (videoName_.empty() || name.fileName() != name.filePath())
        return {};
    // The name is split at its last dot: "a.b.mov" is looked up as "a.b" with the extension "mov".
    return Bundle::mainBundle().pathForResource(name.completeBaseName(), name.suffix());
}

bool TKVideoHelpWindowController::playVideo()
{
    // Must come first: movieTitleField_ is null until makeWindow() has run.
    window();
    const QString file = movieFile();
    // True means that a file was found; the result of opening it is not looked at.
    playing_ = !file.isEmpty();
    movieTitleField_->setStringValue(playing_ ? QFileInfo(file).completeBaseName().toStdString() : std::string());
    if (playing_)
        ServiceUtils::openURL(QUrl::fromLocalFile(file));
    return playing_;
}

std::optional<bool> TKVideoHelpWindowController::windowShouldClose(Window*)
{
    playing_ = false;
    return true;
}

void TKVideoHelpWindowController::windowWillClose(Window*)
{
    orderOutAndRequestRelease(false);
}

void TKVideoHelpWindowController::windowDidResize(Window* window)
{
    // A resize reported from within setFrame() below would come back here; resizing_ turns it
    // away.
    if (resizing_ || !window)
        return;
    const Rect frame = window->frame();
    const double height = std::round(frame.width() / kAspectRatio);
    // Rounding alone can leave a fraction of a point, which is no reason to set the frame again. A
    // frame of 960 by 600 wants 555, so it loses 45 points at the bottom.
    if (std::abs(height - frame.height()) < 1)
        return;
    resizing_ = true;
    // The top edge stays where it is.
    window->setFrame(Rect(frame.minX(), frame.maxY() - height, frame.width(), height), true);
    resizing_ = false;
}

/*
 * Passes an image to a separately started application and takes the edited result back, with two
 * identical TIFF files in /tmp as the carrier. One file is for the application to change, the
 * other stays as the reference for telling whether anything was edited. The wait is the modal loop
 * of the controller's own window: a timer inside it starts the process, and the termination
 * notice, a failed start or a failed watch closes the window. A flag then records whether the
 * process is known to be gone, and only in that case are the files read, deleted and decoded.
 */
#include "bridges/plugin/TKFilterController.h"

#include "bridges/KelvaneIdentity.h"
#include "bridges/plugin/PluginSettings.h"
#include "bridges/plugin/PrivateFiles.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/TiffCodec.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace {

// The most a pixel of the edited image takes in memory: four float components.
constexpr std::uint64_t kMaxBytesPerPixel = 16;

// The largest hand-over file read back for an image of this size: the pixels at their widest,
// doubled for a compression that made them larger, and room for the metadata.
qint64 maxHandOverBytes(int width, int height)
{
    // Widened to 64 bits before multiplying, since the product of two ints could overflow. For
    // 1000 by 1000 pixels this is 32,000,000 bytes plus 67,108,864 for metadata, so 99,108,864.
    // ImageSource's own file limit caps the result.
    const std::uint64_t bound = std::uint64_t(width) * std::uint64_t(height) * kMaxBytesPerPixel * 2 + (64u << 20);
    return qint64(std::min<std::uint64_t>(bound, std::uint64_t(ImageSource::kMaxFileBytes)));
}

// Takes an errno value. A full disk and an exhausted quota are both reported as a full disk; other
// codes become a general I/O error.
HostError diskError(int error)
{
    return error == ENOSPC || error == EDQUOT ? kHostDiskFull : kHostIOError;
}

QString unchanged(const QString& problem)
{
    return problem + QStringLiteral(" The document is unchanged.");
}

} // namespace

// The label belongs to the window through its Qt parent, so infoField_ is valid only as long as
// window_ is. The handler captures this controller's address and is set here, before a process can
// be launched, so no termination notice comes without a receiver.
TKFilterController::TKFilterController()
{
    window_ = std::make_unique<QDialog>();
    window_->setWindowTitle(appName());
    auto* layout = new QVBoxLayout(window_.get());
    infoField_ = new QLabel(window_.get());
    infoField_->setTextFormat(Qt::PlainText);
    layout->addWidget(infoField_);
    window_->resize(320, 80);
    workspace_.setTerminationHandler([this](pid_t pid) { applicationDidTerminate(pid); });
}

TKFilterController::~TKFilterController() = default;

QString TKFilterController::appName()
{
    return QString::fromUtf8(KelvaneIdentity::kApplicationTitle);
}

// The controller's address and the processor time used so far make up the name. The suffix keeps
// the two files of one hand-over apart even when both calls see the same clock value.
QString TKFilterController::handOverPath(const char* suffix) const
{
    return QString::asprintf("/tmp/TalvikPlugin-%p-%li%s.tiff", static_cast<const void*>(this), long(std::clock()),
                             suffix);
}

// The order matters, because a value directly follows the switch it belongs to. With the dialog
// and no image name the list has five entries; automatic mode adds one and a name adds two, so
// eight at most.
QStringList TKFilterController::launchArguments(const QString& handOverPath, const QString& presetPath,
                                                bool shouldDisplayDialog,
                                                const std::optional<QString>& originalImageName)
{
    QStringList arguments{handOverPath, QStringLiteral("-TKPhotoshopPluginOwner"), QStringLiteral("-TKPluginMode"),
                          QStringLiteral("-TKPresetPath"), presetPath};
    if (!shouldDisplayDialog)
        arguments << QStringLiteral("-TKShouldProcessAutomatically");
    if (originalImageName)
        arguments << QStringLiteral("-TKPluginOriginalImageName") << *originalImageName;
    return arguments;
}

std::shared_ptr<const Bitmap> TKFilterController::readBackImage(const QByteArray& bytes, int width, int height,
                                                                QString& problem)
{
    std::string error;
    // Decoding is bounded by the size that was sent, whatever the file declares.
    ImageLimits limits;
    // An 800 by 600 image allows 480,000 pixels and 7,680,000 bytes, so a file that declares more
    // cannot make the decoder allocate more.
    limits.maxPixels = std::uint64_t(width) * std::uint64_t(height);
    limits.maxBytes = limits.maxPixels * kMaxBytesPerPixel;
    const auto source = ImageSource::createWithData(bytes, &error, limits);
    if (!source || source->type() != kImageTypeTIFF) {
        problem = QStringLiteral("The edited image is not a TIFF file.");
        return nullptr;
    }
    Dictionary properties;
    // The properties are read first so that a wrong size is refused before pixels are decoded. An
    // empty file may leave no error text, hence the substitute below, which keeps the message from
    // ending in a blank reason.
    if (source->count() == 0 || !TiffCodec::readProperties(bytes, 0, properties, &error)) {
        if (error.empty())
            error = "the file holds no image";
        problem = QStringLiteral("The edited image cannot be read: %1.").arg(QString::fromStdString(error));
        return nullptr;
    }
    const auto fileWidth = properties.integer(kImagePropertyPixelWidth).value_or(0);
    const auto fileHeight = properties.integer(kImagePropertyPixelHeight).value_or(0);
    if (fileWidth != width || fileHeight != height) {
        problem = QStringLiteral("The edited image is %1 \u00d7 %2 pixels, but %3 \u00d7 %4 were sent.")
                      .arg(fileWidth)
                      .arg(fileHeight)
                      .arg(width)
                      .arg(height);
        return nullptr;
    }
    // The check above trusted the declared size; this one looks at the decoded bitmap, because the
    // caller relies on the result having exactly the dimensions it sent.
    auto image = source->createImageAtIndex(0, &error);
    if (!image || image->width() != width || image->height() != height) {
        problem = QStringLiteral("The edited image cannot be read: %1.")
                      .arg(image ? QStringLiteral("its size is not the one declared") : QString::fromStdString(error));
        return nullptr;
    }
    return image;
}

// Encodes once, writes both files, runs the modal wait and reads the result back. A default
// FilteredImage, returned as empty braces, means cancelled with nothing more to tell. Failures
// before the launch carry a host error code; failures after it use kHostErrorReported together
// with a text for the user. It blocks its caller until the window closes.
FilteredImage TKFilterController::newFilteredImage(const std::shared_ptr<const Bitmap>& image,
                                                   const Dictionary& properties, const QString& presetPath,
                                                   bool shouldDisplayDialog,
                                                   const std::optional<QString>& originalImageName)
{
    const PluginSettings& settings = PluginSettings::shared();
    const QString path = handOverPath("");
    const QString originalPath = handOverPath("-original");
    auto destination = ImageDestination::createWithData("public.tiff", 1);
    if (!destination)
        return {nullptr, kHostIOError, {}};
    destination->addImage(image, properties);
    std::string error;
    if (!destination->finalize(&error)) {
        qWarning("Cannot encode the image: %s", error.c_str());
        return {nullptr, kHostIOError, {}};
    }
    if (const int written = writeNewPrivateFile(path, destination->data()))
        return {nullptr, diskError(written), {}};
    // The first file already exists at this point, so it has to be removed here or a copy of the
    // document would remain in /tmp.
    if (const int written = writeNewPrivateFile(originalPath, destination->data())) {
        removeOwnFile(path);
        return {nullptr, diskError(written), {}};
    }
    // From here on, the hand-over files go as soon as nothing will read them: they are copies of
    // the user's document.

    const QString application = Workspace::applicationPathForIdentifier(
        QString::fromUtf8(KelvaneIdentity::kBundleIdentifier), settings.applicationFolders);
    // The user has been told by the alert, so the answer is the plain cancelled result, without a
    // second message.
    if (application.isEmpty()) {
        removeOwnFile(path);
        removeOwnFile(originalPath);
        settings.showAlert(QStringLiteral("Error"),
                           QString::fromUtf8(KelvaneIdentity::kNotFoundMessageFormat).arg(appName()));
        return {};
    }

    const QStringList arguments = launchArguments(path, presetPath, shouldDisplayDialog, originalImageName);
    // The timer fires from the event loop that exec runs below, so a start that fails at once
    // still finds a running wait to end. With the window as context object, the timer is dropped
    // if the window is destroyed first.
    QTimer::singleShot(settings.launchDelay, window_.get(),
                       [this, application, arguments] { launch(application, arguments); });
    infoField_->setText(shouldDisplayDialog ? QStringLiteral("Plugin started...")
                                            : QStringLiteral("Plugin started in automatic mode..."));
    window_->setModal(true);
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->exec();
    window_->hide();
    // The flag is still false when the user closed the window or when the process could not be
    // watched. A failed start sets it: the code below then finds two identical files, removes them
    // and answers cancelled.
    if (!applicationEnded_) {
        // The application may still be working on the files: leave them to it.
        qWarning("The application was not seen to end; its result is not read back.");
        return {};
    }

    const qint64 maxBytes = maxHandOverBytes(image->width(), image->height());
    const auto edited = readRegularFile(path, maxBytes);
    const auto original = readRegularFile(originalPath, maxBytes);
    // Both files are copies of the user's document: once read, neither stays in /tmp. What is
    // no longer a file of this user's (a pipe, a link, someone else's file) is left alone.
    removeOwnFile(originalPath);
    removeOwnFile(path);
    if (!edited) {
        return {nullptr, kHostErrorReported,
                unchanged(QStringLiteral("The edited image could not be read back from %1.").arg(path))};
    }
    // Equal bytes mean that nothing was saved over the hand-over file, so decoding is skipped and
    // the host gets the cancelled result. If the reference could not be read, the comparison is
    // skipped and the edited file is decoded.
    if (original && *edited == *original)
        return {};
    QString problem;
    auto result = readBackImage(*edited, image->width(), image->height(), problem);
    if (!result)
        return {nullptr, kHostErrorReported, unchanged(problem)};
    return {std::move(result), kHostNoError, {}};
}

void TKFilterController::launch(const QString& applicationPath, const QStringList& arguments)
{
    QString error;
    // A process number of zero stands for a failed start. No process can then be using the files,
    // so the flag is set before the wait ends and the files get cleaned up.
    processID_ = Workspace::launchApplication(applicationPath, arguments, &error);
    // A process that did not start, or cannot be watched, will never report its end.
    if (processID_ == 0) {
        qWarning("Cannot start %s: %s", qPrintable(applicationPath), qPrintable(error));
        applicationEnded_ = true;
        endWait();
    } else if (!workspace_.watchProcess(processID_)) {
        // The process is running but its end will never be noticed. The wait ends with the flag
        // left false, which keeps newFilteredImage from touching files still in use.
        qWarning("Cannot watch process %d", int(processID_));
        endWait();
    }
}

void TKFilterController::applicationDidTerminate(pid_t pid)
{
    // The second test covers the time before a launch and after a failed one: processID_ is zero
    // then, and a notice carrying zero would otherwise match.
    if (pid != processID_ || processID_ == 0)
        return;
    applicationEnded_ = true;
    endWait();
}

void TKFilterController::endWait()
{
    // Another modal window on top (an alert) ends first, so that ours can end too.
    QWidget* modal = QApplication::activeModalWidget();
    // The alert runs a nested event loop inside ours, and our exec cannot return until that inner
    // loop has. Dialogs are ended through done, other widgets can only be closed.
    if (modal && modal != window_.get()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    }
    window_->done(QDialog::Rejected);
}

// The process number and the ended flag are never reset, so each hand-over needs a controller of
// its own.
FilteredImage CreateFilteredImage(const std::shared_ptr<const Bitmap>& image, const Dictionary& properties,
                                  const QString& presetPath, bool showDialog,
                                  const std::optional<QString>& originalImageName)
{
    TKFilterController controller;
    return controller.newFilteredImage(image, properties, presetPath, showDialog, originalImageName);
}

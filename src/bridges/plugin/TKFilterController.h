#pragma once

#include "bridges/plugin/HostInterface.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ipc/Workspace.h"

#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

class QDialog;
class QLabel;

// What came of one hand-over.
struct FilteredImage
{
    // The edited image; null when there is none.
    std::shared_ptr<const Bitmap> image;
    // Without an image: the result the host is given (cancelled or unchanged, disk full, ...).
    HostError error = kHostUserCanceled;
    // Without an image: what the user must be told, when anything.
    QString problem;
};

// Hands the image to a new instance of the application through a TIFF file in /tmp and waits
// in a modal window until that instance has ended.
class TKFilterController
{
public:
    TKFilterController();
    ~TKFilterController();
    TKFilterController(const TKFilterController&) = delete;
    TKFilterController& operator=(const TKFilterController&) = delete;

    static QString appName();

    // The edited image, or why there is none: the user cancelled, nothing changed, the
    // application could not be found or started, the hand-over files could not be written, or
    // what came back is not the image that was sent, edited.
    FilteredImage newFilteredImage(const std::shared_ptr<const Bitmap>& image, const Dictionary& properties,
                                   const QString& presetPath, bool shouldDisplayDialog,
                                   const std::optional<QString>& originalImageName);

    // The arguments the application is started with.
    static QStringList launchArguments(const QString& handOverPath, const QString& presetPath,
                                       bool shouldDisplayDialog, const std::optional<QString>& originalImageName);

    // The edited image from the bytes of the hand-over file: only a TIFF of the size sent. Null
    // with the reason in `problem` for anything else.
    static std::shared_ptr<const Bitmap> readBackImage(const QByteArray& bytes, int width, int height,
                                                       QString& problem);

    // The termination notice: ends the wait when it is about the launched process.
    void applicationDidTerminate(pid_t pid);

    pid_t processID() const { return processID_; }
    QDialog* window() const { return window_.get(); }
    QLabel* infoField() const { return infoField_; }

private:
    QString handOverPath(const char* suffix) const;
    void launch(const QString& applicationPath, const QStringList& arguments);
    void endWait();

    std::unique_ptr<QDialog> window_;
    QLabel* infoField_ = nullptr;
    pid_t processID_ = 0;
    // No process of ours can still be using the hand-over files.
    bool applicationEnded_ = false;
    Workspace workspace_;
};

// Runs one hand-over with a new controller.
FilteredImage CreateFilteredImage(const std::shared_ptr<const Bitmap>& image, const Dictionary& properties,
                                  const QString& presetPath, bool showDialog,
                                  const std::optional<QString>& originalImageName);

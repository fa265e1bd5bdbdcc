#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ipc/Workspace.h"

#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

class QDialog;
class QLabel;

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

    // The edited image, or null when the user cancelled, nothing changed or the application
    // could not be found or started.
    std::shared_ptr<const Bitmap> newFilteredImage(const std::shared_ptr<const Bitmap>& image,
                                                   const Dictionary& properties, const QString& presetPath,
                                                   bool shouldDisplayDialog,
                                                   const std::optional<QString>& originalImageName);

    // The arguments the application is started with.
    static QStringList launchArguments(const QString& handOverPath, const QString& presetPath,
                                       bool shouldDisplayDialog, const std::optional<QString>& originalImageName);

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
    Workspace workspace_;
};

// Runs one hand-over with a new controller.
std::shared_ptr<const Bitmap> CreateFilteredImage(const std::shared_ptr<const Bitmap>& image,
                                                  const Dictionary& properties, const QString& presetPath,
                                                  bool showDialog, const std::optional<QString>& originalImageName);

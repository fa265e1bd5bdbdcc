#include "bridges/plugin/TKFilterController.h"

#include "bridges/KelvaneIdentity.h"
#include "bridges/plugin/PluginSettings.h"
#include "bridges/plugin/PrivateFiles.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>

namespace {
constexpr qint64 kMaxHandOverBytes = ImageSource::kMaxFileBytes;
}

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

QString TKFilterController::handOverPath(const char* suffix) const
{
    return QString::asprintf("/tmp/TalvikPlugin-%p-%li%s.tiff", static_cast<const void*>(this), long(std::clock()),
                             suffix);
}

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

std::shared_ptr<const Bitmap> TKFilterController::newFilteredImage(const std::shared_ptr<const Bitmap>& image,
                                                                   const Dictionary& properties,
                                                                   const QString& presetPath,
                                                                   bool shouldDisplayDialog,
                                                                   const std::optional<QString>& originalImageName)
{
    const PluginSettings& settings = PluginSettings::shared();
    const QString path = handOverPath("");
    const QString originalPath = handOverPath("-original");
    auto destination = ImageDestination::createWithData("public.tiff", 1);
    if (!destination)
        return nullptr;
    destination->addImage(image, properties);
    std::string error;
    if (!destination->finalize(&error)) {
        qWarning("Cannot encode the image: %s", error.c_str());
        return nullptr;
    }
    if (!writeNewPrivateFile(path, destination->data()) || !writeNewPrivateFile(originalPath, destination->data()))
        return nullptr;

    const QString application = Workspace::applicationPathForIdentifier(
        QString::fromUtf8(KelvaneIdentity::kBundleIdentifier), settings.applicationFolders);
    if (application.isEmpty()) {
        settings.showAlert(QStringLiteral("Error"),
                           QString::fromUtf8(KelvaneIdentity::kNotFoundMessageFormat).arg(appName()));
        return nullptr;
    }

    const QStringList arguments = launchArguments(path, presetPath, shouldDisplayDialog, originalImageName);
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

    const auto edited = readRegularFile(path, kMaxHandOverBytes);
    const auto original = readRegularFile(originalPath, kMaxHandOverBytes);
    if (!edited || (original && *edited == *original))
        return nullptr;
    const auto source = ImageSource::createWithData(*edited);
    if (!source || source->count() == 0)
        return nullptr;
    return source->createImageAtIndex(0);
}

void TKFilterController::launch(const QString& applicationPath, const QStringList& arguments)
{
    QString error;
    processID_ = Workspace::launchApplication(applicationPath, arguments, &error);
    // A process that did not start, or cannot be watched, will never report its end.
    if (processID_ == 0) {
        qWarning("Cannot start %s: %s", qPrintable(applicationPath), qPrintable(error));
        endWait();
    } else if (!workspace_.watchProcess(processID_)) {
        qWarning("Cannot watch process %d", int(processID_));
        endWait();
    }
}

void TKFilterController::applicationDidTerminate(pid_t pid)
{
    if (pid != processID_ || processID_ == 0)
        return;
    endWait();
}

void TKFilterController::endWait()
{
    // Another modal window on top (an alert) ends first, so that ours can end too.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != window_.get()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    }
    window_->done(QDialog::Rejected);
}

std::shared_ptr<const Bitmap> CreateFilteredImage(const std::shared_ptr<const Bitmap>& image,
                                                  const Dictionary& properties, const QString& presetPath,
                                                  bool showDialog, const std::optional<QString>& originalImageName)
{
    TKFilterController controller;
    return controller.newFilteredImage(image, properties, presetPath, showDialog, originalImageName);
}

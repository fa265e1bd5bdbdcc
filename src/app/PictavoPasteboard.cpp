/*
 * Moves photos between the editor and the pasteboard or a drop. Incoming content first passes a
 * check of types and file names; only the read itself decodes image data, and it hands the path or
 * image to the controller through the main queue. A copy goes the other way, from the main thread
 * to a background queue and back to fill the clipboard. The remembered clipboard answer is dropped
 * both by the clipboard's change signal and by a finished copy.
 */
#include "app/PictavoPasteboard.h"

#include "app/PictavoOpening.h"
#include "app/PictavoSaving.h"
#include "app/PictavoViewController.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"
#include "kit/NGDropView.h"
#include "kit/TKProgress.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/foundation/Dispatch.h"
#include "platform/graphics/ImageDestination.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

#include <cstdio>

PictavoPasteboard::PictavoPasteboard(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state)
{
    // Without a GUI application the cast gives null and the clipboard is never touched here.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The controller is the context object, so the connection ends with it; the lambda's bare
        // this relies on this object living as long.
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &controller_,
                         [this] { generalReadable_.reset(); });
    }
}

bool PictavoPasteboard::canReadGeneralPasteboard()
{
    // Tested ahead of the cache, so a refusal due to plug-in mode is never remembered as the
    // clipboard's answer.
    if (state_.pluginMode)
        return false;
    // Empty means not asked yet; a stored false is a valid answer and is not asked again.
    if (!generalReadable_)
        generalReadable_ = canReadDataFromPasteboard(Pasteboard::generalPasteboard());
    return *generalReadable_;
}

std::vector<std::string> PictavoPasteboard::readablePasteboardTypes()
{
    return {std::string(PasteboardTypeTIFF), std::string(PasteboardTypePNG), std::string(PasteboardTypeURL),
            std::string(PasteboardTypeFileNames)};
}

void PictavoPasteboard::registerDragDestinations(const PictavoState& state)
{
    const auto types = readablePasteboardTypes();
    // A view that already has these types is left alone, which makes repeated calls harmless.
    if (state.responderView && state.responderView->registeredDraggedTypes() != types)
        state.responderView->registerForDraggedTypes(types);
    if (CIMicroPaintView* canvas = state.painterView; canvas && canvas->registeredDraggedTypes() != types)
        canvas->registerForDraggedTypes(types);
}

bool PictavoPasteboard::canReadDataFromPasteboard(const Pasteboard& pasteboard) const
{
    if (state_.pluginMode)
        return false;
    // Only the presence of a type is tested, so true does not promise that the data will decode.
    if (pasteboard.availableTypeFromArray({std::string(PasteboardTypeTIFF), std::string(PasteboardTypePNG)}))
        return true;
    const std::vector<std::string> files = pasteboard.fileNames();
    if (files.empty())
        return false;
    // Only the part after the last dot counts: "trip.v2.JPG" gives "jpg".
    const QString extension = QFileInfo(QString::fromStdString(files.front())).suffix().toLower();
    return PictavoOpening::readableFileTypes().contains(extension);
}

// Plug-in mode and file extensions are not tested here, so callers check first. True means an open
// was queued, not that it succeeded.
bool PictavoPasteboard::readDataFromPasteboard(const Pasteboard& pasteboard)
{
    // The open goes on a later turn: it replaces the canvas that may be delivering this drop.
    QPointer<PictavoViewController> self(&controller_);
    const std::vector<std::string> files = pasteboard.fileNames();
    if (!files.empty()) {
        Dispatch::mainQueue().async([self, path = QString::fromStdString(files.front())] {
            if (self)
                self->openWithSavingCurrentImageURL(path);
        });
        return true;
    }
    // Missing, empty or undecodable TIFF data falls through to PNG.
    for (std::string_view type : {PasteboardTypeTIFF, PasteboardTypePNG}) {
        const auto data = pasteboard.dataForType(type);
        if (!data || data->isEmpty())
            continue;
        auto decoded = PictavoOpening::decodeData(*data);
        if (!decoded) {
            std::fprintf(stderr, "The pasted image data cannot be read.\n");
            continue;
        }
        const Size size = decoded->image->pixelSize();
        if (size.width <= 0 || size.height <= 0)
            return false;
        Dispatch::mainQueue().async([self, image = decoded->image] {
            if (self)
                self->openWithSavingCurrentImageNewImage(image);
        });
        return true;
    }
    return false;
}

void PictavoPasteboard::copy()
{
    if (!state_.image || copying_)
        return;
    // The full-size result is rendered and encoded off the main thread under the progress
    // sheet; the clipboard takes it on the main thread.
    copying_ = true;
    TKProgress::beginProgressForWindow(controller_.window());
    QPointer<PictavoViewController> self(&controller_);
    // resultRender() runs in the capture list, on the calling thread; only get() is left to the
    // worker.
    Dispatch::globalQueue(Dispatch::Priority::High).async([self, result = controller_.saving().resultRender()] {
        const auto image = result.get();
        const auto bitmap = image ? image->bitmap() : nullptr;
        QByteArray tiff, png;
        // Without a bitmap both arrays stay empty, yet the main-thread step still runs to end the
        // progress.
        if (bitmap) {
            tiff = image->TIFFRepresentation();
            // Most programs on this desktop paste PNG rather than TIFF.
            if (auto destination = ImageDestination::createWithData("public.png", 1)) {
                destination->addImage(bitmap);
                if (destination->finalize())
                    png = destination->data();
            }
        }
        Dispatch::mainQueue().async([self, tiff, png] {
            if (!self)
                return;
            PictavoPasteboard& pasteboard = self->pasteboard();
            // Cleared before the failure check, or one failed copy would block all later ones.
            pasteboard.copying_ = false;
            TKProgress::endProgressForWindow(self->window());
            // Tested before clearContents(), so a failed copy keeps what the clipboard held.
            if (tiff.isEmpty()) {
                std::fprintf(stderr, "The photo could not be copied.\n");
                return;
            }
            Pasteboard& general = Pasteboard::generalPasteboard();
            general.clearContents();
            pasteboard.generalReadable_.reset();
            general.setData(tiff, PasteboardTypeTIFF);
            if (!png.isEmpty())
                general.setData(png, PasteboardTypePNG);
        });
    });
}

void PictavoPasteboard::paste()
{
    // Asks the clipboard directly instead of using the remembered answer.
    Pasteboard& general = Pasteboard::generalPasteboard();
    if (canReadDataFromPasteboard(general))
        readDataFromPasteboard(general);
}

#pragma once

#include "canvas/model/PaintCanvasModel.h"

#include "app/PictavoState.h"

#include <utility>

#include <functional>
#include <memory>

class AppImage;
class PictavoViewController;
class TKExportOptionsView;

// Saving the result to a file with the export options, the save prompt that guards every
// action that would lose an edited image, closing the window and quitting.
class PictavoSaving
{
public:
    PictavoSaving(PictavoViewController& controller, PictavoState& state);

    // An open request held while the save prompt is up, taken once the save has succeeded.
    void holdOpenRequest(const QString& path) { own_.savedURL = path; }
    void holdOpenRequest(const std::shared_ptr<AppImage>& image) { own_.savedImage = image; }
    QString takeHeldURL() { return std::exchange(own_.savedURL, QString()); }
    std::shared_ptr<AppImage> takeHeldImage() { return std::exchange(own_.savedImage, nullptr); }
    // Nothing is to follow the save prompt's save any more.
    void dropContinuation() { own_.additionalSelectorAfterSaving = SaveContinuation::None; }

    void saveImage();
    std::shared_ptr<AppImage> resultImage();
    // The same, to be made off the main thread (taken now, rendered wherever it is asked for).
    PaintCanvasModel::ResultRender resultRender();
    void continueWithResultImage(std::function<void(std::shared_ptr<AppImage>)> block);
    QString representedFilePath() const;
    // Writes `result` to `path` with the options' type and properties. On success the type
    // becomes the chosen one and the window is marked saved; on any failure the user is told
    // and nothing changes (the old file stays as it was). The pending continuation runs only
    // after a success and is dropped otherwise.
    bool writeResult(const std::shared_ptr<AppImage>& result, QString path, const std::string& type,
                     const Dictionary& properties);

    void saveDocumentIfUserNeededWithContinueSelector(SaveContinuation continuation);
    bool isSavePromptShown() const { return promptShown_; }
    bool shouldCloseDocument();
    void closeDocumentWithSaving();
    void close();
    void clearUndoAdditionalFolder();
    void performContinuation(SaveContinuation continuation);

private:
    void showCanNotBeSaved();

    PictavoViewController& controller_;
    const PictavoState& state_;
    // The part of the state this collaborator writes.
    PictavoSaveState& own_;
    bool promptShown_ = false;
    bool closeAfterPrompt_ = false; // a close asked for while a prompt for something else is up
    bool closing_ = false;
};

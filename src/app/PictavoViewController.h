#pragma once

#include "app/PictavoState.h"
#include "canvas/CIMicroPaintViewOwner.h"
#include "editor/DrawingToolbarControllerDelegate.h"
#include "editor/ProgressViewController.h"
#include "kit/TKImageViewDelegate.h"
#include "platform/appkit/MenuItemValidation.h"
#include "platform/appkit/WindowDelegate.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

class Control;
class DocumentChangeTracker;
class Event;
class MenuItem;
class PictavoCompare;
class PictavoCrop;
class Pasteboard;
class PictavoErase;
class PictavoExtraSources;
class PictavoInfoBar;
class PictavoMenus;
class PictavoOpening;
class PictavoPluginMode;
class PictavoPasteboard;
class PictavoRouting;
class PictavoSaving;
class PictavoSharing;
class PictavoWindowEvents;
class PictavoStartScreen;
class PictavoWindowCommands;
class PictavoWindowSetup;
class PictavoZoom;
class TKWindow;
class UndoManager;
class Window;

// The main window controller: the one editor window, its file-level state and the two
// canvases. A façade: each group of its operations is carried out by one collaborator that
// shares the controller's PictavoState (window set-up, opening, saving and closing, tool
// routing, the erase run, zoom, menus); the names here are the ones the rest of the
// application calls. Main thread only.
class PictavoViewController : public QObject,
                              public CIMicroPaintViewOwner,
                              public DrawingToolbarControllerDelegate,
                              public TKImageViewDelegate,
                              public ProgressViewControllerControllerDelegate,
                              public MenuItemValidation,
                              public WindowDelegate
{
public:
    PictavoViewController();
    ~PictavoViewController() override;
    PictavoViewController(const PictavoViewController&) = delete;
    PictavoViewController& operator=(const PictavoViewController&) = delete;

    PictavoState& state() { return state_; }
    const PictavoState& state() const { return state_; }
    TKWindow* window() const { return window_.get(); }
    UndoManager* undoManager() const { return undoManager_; }
    // The document's undo manager; the edited flag follows it from now on.
    void setUndoManager(UndoManager* undoManager);

    // --- Window set-up, start screen and button validation --------------------------------------
    // Builds the window and shows it; without an image the start screen follows.
    void awakeFromNib();
    void showWindow();
    void showSplashView();
    void hideSplashView();
    bool isSplashViewShown() const;
    void validateUndoRedoButtonsState() override;
    bool validateMoveButton() override;
    void validateResizebleButtons();
    void disableUNDO();
    void enableUNDO();
    void didFinishGeneratingImageInBackround();
    void setDisabledInteractions(bool disabled);
    void buttonUndoClick(Control* sender);
    void buttonRedoClick(Control* sender);
    void openImageFromSplashClick(Control* sender);
    void openRecentFromSplashClick(Control* sender);
    void openImageClick(Control* sender);
    void saveImageClick(Control* sender);
    // Plug-in mode's Apply and Cancel.
    void onOk(Control* sender);
    void onCancel(Control* sender);
    // The start screen's Import and the Import command: the open panel in the Pictures folder.
    void importItemClick(Control* sender);
    QStringList recentDocumentURLs() const;
    // The Tips command: the tips window, in front of the main window until it is closed.
    void showWelcomeScreen();
    // The Background command: the canvas background `index` (0 to 3), kept for later starts.
    void onBackgroundMenuItemClick(MenuItem* item);
    // The window's keys before its views see them: the tool panel's shortcuts. Answers whether
    // the key was used.
    bool keyDown(const Event& event);
    void keyUp(const Event& event);

    // --- Edited flag ---------------------------------------------------------------------------
    // Edited exactly when the undo stack is away from the state last opened or saved.
    bool isDocumentEdited() const;
    // "photo.jpg — Kelvane", with "*" before the name while edited; "Kelvane" without a file.
    static QString windowTitleFor(const QString& path, bool edited);
    void validateEraseButton();
    void validateWindowTitle();
    // false marks the current state as the saved one; true marks the window edited until the
    // next save or open.
    void setDocumentEdited(bool edited);

    // --- Opening -------------------------------------------------------------------------------
    void openImage();
    void openWithSavingCurrentImageURL(const QString& path);
    void openImageWhithSavedUrl();
    bool isOpening() const { return state_.openInProgress; }
    void openImageURL(const QString& path);
    void continueOpenImage(const std::shared_ptr<AppImage>& image);
    void setImage(const std::shared_ptr<AppImage>& image);
    // One undoable step: the image becomes the controller's image.
    void setImageAnimated(const std::shared_ptr<AppImage>& image, bool animated);
    void setCompareImage(const std::shared_ptr<AppImage>& image);
    void addRecentWithURL(const QString& path, std::optional<std::int64_t> depthOnDisk = std::nullopt);
    void openWithSavingCurrentImageNewImage(const std::shared_ptr<AppImage>& image);
    void openImageWhithSavedImage();
    void openNewImage(const std::shared_ptr<AppImage>& image);
    void showErrorOpeningFile(const QString& path = {}, const std::string& reason = {});
    static QStringList readableFileTypes();
    void revertToOriginalButtonClick();

    // --- Pasteboard and drops ----------------------------------------------------------------
    void copy();
    void paste();
    std::optional<bool> canReadDataFromPasteboard(const Pasteboard& pasteboard) override;
    std::optional<bool> readDataFromPasteboard(const Pasteboard& pasteboard) override;
    std::optional<bool> canReadDataFromPasteboard(Pasteboard& pasteboard) override;
    bool readDataFromPasteboard(Pasteboard& pasteboard) override;

    // --- Extra source photos for the erase ------------------------------------------------------
    void addImageForErasingDrawingToolbarController(DrawingToolbarController* sender) override;
    void clearImagesForErasing();

    // --- Saving, closing, quitting ------------------------------------------------------------
    void saveImage();
    std::shared_ptr<AppImage> resultImage();
    void continueWithResultImage(std::function<void(std::shared_ptr<AppImage>)> block);
    QString representedFilePath() const;
    void saveDocumentIfUserNeededWithContinueSelector(SaveContinuation continuation);
    bool shouldCloseDocument();
    void exitApp();
    void closeDocumentWithSaving();
    void close();
    void clearUndoAdditionalFolder();
    // Ends the camera and about windows before a close or quit.
    void closeModalWindows();
    // Cancels a running erase and waits (bounded) for the engine, the canvas's renders and its
    // undo-cache writes, so nothing is still writing when the canvases go.
    void finishBackgroundWorkForTermination();

    // --- Tool and mode routing ---------------------------------------------------------------
    PictavoTool tool() const { return state_.tool; }
    std::optional<long> currentMainTool() override { return long(state_.tool); }
    void setTool(PictavoTool tool);
    void enterToPainter();
    void exitFromPainter();
    void eraseButtonClick(Control* sender);
    void retouchButtonClick(Control* sender);
    void adjustButtonClick(Control* sender);
    void selectModeWithTag(int tag);
    int selectedMode() const;
    void moveImageButtonClick(Control* sender);
    void applyMask(const ci::Image& mask);
    void applyNewImage(const std::shared_ptr<AppImage>& image);
    CIMicroPaintView* painterView() const;
    PaintCanvasToolPanel* drawingToolbar() override;
    View* contentView() override;
    void layoutContent();

    // --- Erase run and progress --------------------------------------------------------------
    void applyEraseWithMethod(int method);
    bool progressIsActive() const;
    void startProgress();
    void stopProgress();
    void updateProgress(double percent);
    void modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled) override;
    void startSmallProgress() override;
    void stopSmallProgress() override;
    bool isShowedSmallProgress() const;
    void setContinueAfterApplyingBlock(std::function<void()> block);
    const std::function<void()>& continueAfterApplyingBlock() const { return state_.continueAfterApplyingBlock; }
    ProgressViewController* progressViewController() const { return state_.progressViewController.get(); }

    // --- Share and export ----------------------------------------------------------------------
    void buttonShareClick(Control* sender);
    PictavoSharing& sharing() { return *sharing_; }

    // --- Crop and rotate ------------------------------------------------------------------------
    // Toggles crop mode; a click of the user (sender set) asks before anything is lost.
    void cropButtonClick(Control* sender);
    void cancelCropButtonClick() override;
    void applyCropClick(Control* sender) override;
    void rotateLeftButtonClick(Control* sender);
    void rotateRightButtonClick(Control* sender);
    void flipHorizontalClick(Control* sender);
    void flipVerticalClick(Control* sender);
    void lockProportionsClick(Control* sender) override;
    void proportionsComboBoxDidChange(Control* sender) override;
    void validateCropButton() override;
    void resetCropProportions() override;
    void removePopovers();
    // The crop canvas's questions and reports.
    bool showCropErrorWithMessageInfoString(const QString& message, const QString& info) override;
    bool setStateForCropButton(bool enabled) override;
    bool finalizeRotationGesture() override;
    bool cropResolutionWidthHeightInView(unsigned long width, unsigned long height, View* view) override;
    bool imageScaleDidChangeInView(double scale, View* view) override;
    bool showBackgroundPopUpFromPointInView(Point point, View* view) override;

    // --- Zoom --------------------------------------------------------------------------------
    void zoomInClick(Control* sender = nullptr);
    void zoomOutClick(Control* sender = nullptr);
    void zoomToActualSizeClick(Control* sender = nullptr);
    void zoomToFitClick(Control* sender = nullptr);
    void scrollWheel(const Event& event);

    // --- Compare view and help overlay ---------------------------------------------------------
    void buttonCompareClick(Control* sender);
    void exitFromCompareClick(Control* sender);
    void exitFromCompare();
    void closeAdditionalView();
    void exitFromHelp();
    void compareDidClickInDrawingToolbarController(DrawingToolbarController* sender) override;
    // The help overlay for the tool panel's selected tab.
    void helpMenuItemClick();
    PictavoCompare& compare() { return *compare_; }

    // --- Window events ---------------------------------------------------------------------------
    void toggleFullScreen(Control* sender = nullptr);
    void escapeDetectorClick();
    PictavoWindowEvents& windowEvents() { return *windowEvents_; }

    // --- Menus ---------------------------------------------------------------------------------
    std::optional<bool> validateMenuItem(MenuItem* item) override;
    void performMenuCommand(MenuItem* item);
    PictavoMenus& menus() { return *menus_; }

    // --- Tool panel ----------------------------------------------------------------------------
    // The tool panel's selected tab (0 drawing, 1 adjust, 2 retouch); 0 without a panel.
    unsigned long selectedDrawingToolbarTabIndex() const;
    void selectToolPanelTab(int modeTag);
    PaintCanvasHistogram* toolPanelHistogram() const;
    void setToolPanelMoveImage(bool moveImage);
    // Makes the panel (when missing) and places it beside the canvas.
    void attachToolPanel();
    void detachToolPanel();
    void layoutToolPanel();
    void validateAllBrushes();
    void activateCloneIfNeaded();
    void validateMoveOfToolPanel();
    void validateEraseButtonsOfToolPanel();
    DrawingToolbarController* toolPanel() const { return state_.drawingToolbar.get(); }
    // The mask commands of the Edit menu, passed to the tool panel; offered in retouch mode only.
    void invertMask(MenuItem* item);
    void clearMask(MenuItem* item);
    void showMask(MenuItem* item);

    // --- Tool panel delegate: each request goes on to the paint canvas ------------------------
    void drawingToolbarControllerSetTool(DrawingToolbarController* sender, int tool) override;
    void drawingToolbarControllerSetMode(DrawingToolbarController* sender, int mode) override;
    void drawingToolbarControllerEraseMask(DrawingToolbarController* sender, bool eraseMask) override;
    void drawingToolbarControllerMoveImage(DrawingToolbarController* sender, bool moveImage) override;
    void drawingToolbarControllerLassoStateChange(DrawingToolbarController* sender, bool state) override;
    void drawingToolbarControllerPoligonalLassoStateChange(DrawingToolbarController* sender, bool state) override;
    void drawingToolbarControllerShowMask(DrawingToolbarController* sender, bool show) override;
    void invertMaskForDrawingToolbarController(DrawingToolbarController* sender) override;
    void clearMaskForDrawingToolbarController(DrawingToolbarController* sender) override;
    bool isMaskClear() override;
    bool isMaskCleared() override;
    std::shared_ptr<Cursor> brushCursorForDrawingToolbarController(DrawingToolbarController* sender) override;
    std::shared_ptr<AppImage> previewImageForDrawingToolbarControllerWithSizeBrushSizeBrushSoftnessBrushOpacity(
        DrawingToolbarController* sender, Size size, double brushSize, double brushSoftness,
        double brushOpacity) override;
    void drawingToolbarControllerBrushSizeDidChange(DrawingToolbarController* sender, double value) override;
    void drawingToolbarControllerSoftnessDidChange(DrawingToolbarController* sender, double value) override;
    void drawingToolbarControllerOpacityDidChange(DrawingToolbarController* sender, double value) override;
    void drawingToolbarControllerEraseQualityDidChange(DrawingToolbarController* sender, double value) override;
    // Every adjustment goes to the canvas's document, which registers its undo step.
    void drawingToolbarControllerAdjustmentDidChange(DrawingToolbarController* sender, AdjustmentId id, double value,
                                                     AdjustmentUndo undo) override;
    void applyRetouchClickDrawingToolbarController(DrawingToolbarController* sender) override;
    void drawingToolbarControllerShowHelpVideoWithName(DrawingToolbarController* sender, const QString& name) override;
    void applyEraseDrawingToolbarControllerWithMethod(DrawingToolbarController* sender, int method) override;
    void drawingToolbarControllerApplyMask(DrawingToolbarController* sender, const ci::Image& mask) override;
    void drawingToolbarControllerApplyNewImage(DrawingToolbarController* sender,
                                               const std::shared_ptr<AppImage>& image) override;

    // --- Canvas owner services -----------------------------------------------------------------
    void fastHelpClick(const std::vector<Dictionary>& callouts) override;
    void showAlert(const QString& title, const QString& informativeText, const QString& button) override;

    // --- Window delegate -----------------------------------------------------------------------
    std::optional<bool> windowShouldClose(Window* window) override;
    void windowDidResize(Window* window) override;
    void windowWillEnterFullScreen(Window* window) override;
    void windowDidEnterFullScreen(Window* window) override;
    void windowWillExitFullScreen(Window* window) override;
    void windowDidExitFullScreen(Window* window) override;
    void windowDidMiniaturize(Window* window) override;
    void windowDidDeminiaturize(Window* window) override;
    void windowDidMove(Window* window) override;

    // --- Collaborators -------------------------------------------------------------------------
    PictavoOpening& opening() { return *opening_; }
    PictavoPluginMode& pluginMode() { return *pluginMode_; }
    PictavoSaving& saving() { return *saving_; }
    PictavoRouting& routing() { return *routing_; }
    PictavoErase& erase() { return *erase_; }
    PictavoCrop& crop() { return *crop_; }
    PictavoStartScreen& startScreen() { return *startScreen_; }
    PictavoPasteboard& pasteboard() { return *pasteboard_; }
    PictavoExtraSources& extraSources() { return *extraSources_; }
    PictavoInfoBar& infoBar() { return *infoBar_; }
    // Preferences, about, acknowledgements, tutorial videos, links and camera import.
    PictavoWindowCommands& windowCommands() { return *state_.windowCommands; }

private:
    PictavoState state_;
    std::unique_ptr<TKWindow> window_;
    UndoManager* undoManager_ = nullptr;
    std::unique_ptr<DocumentChangeTracker> changeTracker_;
    std::unique_ptr<PictavoWindowSetup> windowSetup_;
    std::unique_ptr<PictavoOpening> opening_;
    std::unique_ptr<PictavoSaving> saving_;
    std::unique_ptr<PictavoRouting> routing_;
    std::unique_ptr<PictavoErase> erase_;
    std::unique_ptr<PictavoZoom> zoom_;
    std::unique_ptr<PictavoCrop> crop_;
    std::unique_ptr<PictavoMenus> menus_;
    std::unique_ptr<PictavoSharing> sharing_;
    std::unique_ptr<PictavoCompare> compare_;
    std::unique_ptr<PictavoWindowEvents> windowEvents_;
    std::unique_ptr<PictavoStartScreen> startScreen_;
    std::unique_ptr<PictavoPasteboard> pasteboard_;
    std::unique_ptr<PictavoExtraSources> extraSources_;
    std::unique_ptr<PictavoPluginMode> pluginMode_;
    std::unique_ptr<PictavoInfoBar> infoBar_;
};

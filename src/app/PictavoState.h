#pragma once

#include "app/PictavoTool.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AppImage.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Button;
class CIMicroPaintView;
class DrawingToolbarController;
class ImageView;
class NGButtonController;
class NGDialog;
class NGDropView;
class NGView;
class PictavoWindowCommands;
class ProgressViewController;
class Scroller;
class TKDisablingView;
class TKExifViewController;
class TKImageInfoView;
class TKImageView;
class TKSpinner;
class TKTipsWindowController;
class TextField;
class View;

// What to do once the save that a save prompt started has succeeded.
enum class SaveContinuation { None, Close, OpenImageWithSavedURL, OpenImageWithSavedImage };

// The main window controller's state, read by all its collaborators and written each part by
// one of them: a collaborator holds the whole state read-only and its own part writable, so a
// write anywhere else does not compile; the others ask the writer. Plain data: every rule
// lives in the collaborators.

// Written by PictavoOpening: the open photo and its file.
struct PictavoFileState
{
    std::shared_ptr<AppImage> image;         // the current image at full size
    std::shared_ptr<AppImage> originalImage; // the image as last opened
    std::shared_ptr<AppImage> imageForCompare;
    std::optional<Dictionary> imageProperties; // absent for an image without a file
    std::string imageUTType;                   // empty for an image without a file
    QString currentImageURL; // a local path; empty without a file
    std::unique_ptr<TKExifViewController> exifViewController;
    // A decode, or the scaling of a large image with its notice, is under way: a second open
    // request is refused meanwhile.
    bool openInProgress = false;
};

// Written by PictavoSaving: what a save prompt holds and what saving still runs.
struct PictavoSaveState
{
    QString savedURL; // an open request held while the save prompt is up
    std::shared_ptr<AppImage> savedImage;
    SaveContinuation additionalSelectorAfterSaving = SaveContinuation::None;
    // Full-size renders for saving that still read the paint canvas: it must stay meanwhile.
    int resultRendersRunning = 0;
    // The application is on its way out: nothing asks the user anything any more.
    bool terminating = false;
};

// Written by PictavoPluginMode.
struct PictavoPluginState
{
    bool pluginMode = false;
    bool isPhotoshopPlugin = false;
};

// Written by PictavoRouting: the tool, the mode button and the paint tool's objects.
struct PictavoToolState
{
    // Adjust only before the first tool switch.
    PictavoTool tool = PictavoTool::Adjust;
    int selectedTag = 0; // mode button: 0 erase, 1 retouch, 2 adjust
    bool needApplyRotateChanges = false;
    QPointer<CIMicroPaintView> painterView;
    std::shared_ptr<AppImage> painterBackImage;
    QPointer<Scroller> hScroller;
    QPointer<Scroller> vScroller;
    QPointer<ImageView> scrollerSquare;
};

// Written by PictavoErase: the erase progress panel and the in-window dialog that carries it.
struct PictavoProgressState
{
    std::unique_ptr<ProgressViewController> progressViewController;
    std::shared_ptr<NGDialog> currentDialog;
};

// Written by PictavoExtraSources.
struct PictavoExtraSourceState
{
    std::vector<std::shared_ptr<AppImage>> imagesForErasingArray;
};

// Written by PictavoWindowSetup: the window's views and controls (owned by their superviews).
struct PictavoWindowState
{
    bool isDisabledInteraction = false;
    std::unique_ptr<NGButtonController> buttonController;
    QPointer<View> contentView;
    QPointer<NGView> backgroundView;
    QPointer<TKDisablingView> topBarView;
    QPointer<TKImageView> responderView;
    QPointer<View> smallProgressView;
    QPointer<TKSpinner> effectCenterProgress;
    QPointer<Button> openButton;
    QPointer<Button> applyButton;  // plug-in mode only
    QPointer<Button> cancelButton; // plug-in mode only
    QPointer<Button> saveButton;
    QPointer<Button> shareButton; // on while the share popover is open
    QPointer<Button> undoButton;
    QPointer<Button> redoButton;
    QPointer<Button> eraseButton;
    QPointer<Button> retouchButton;
    QPointer<Button> adjustButton;
    QPointer<Button> cropModeButton;
    QPointer<Button> moveImageButton;
    QPointer<Button> actualSizeButton;
    QPointer<Button> fitToScreenButton;
    QPointer<Button> zoomInButton;
    QPointer<Button> zoomOutButton;
    QPointer<Button> compareButton; // on while the compare view is shown
    QPointer<Button> fullScreenButton;
};

// Written by PictavoStartScreen.
struct PictavoStartScreenState
{
    // The first-run plug-in installation ran in this launch: the start screen skips the check.
    bool doNotCheckAndReinstallPlugins = false;
    QPointer<NGDropView> splashView;
    QPointer<NGView> splashViewContent;
    QPointer<Button> splashOpenImageButton;
    QPointer<Button> splashOpenRecentButton;
    QPointer<Button> splashImportPhotoButton;
    QPointer<ImageView> recentsButtonImageView;
    QPointer<TextField> splashMessageTextField;
    QPointer<TextField> versionLabel;
};

// Written by PictavoCompare, PictavoInfoBar and PictavoWindowEvents, one field each.
struct PictavoCompareState
{
    QPointer<NGView> compareView; // while the compare view is shown
};
struct PictavoInfoBarState
{
    QPointer<TKImageInfoView> infoView;
};
struct PictavoWindowEventsState
{
    bool fullScreen = false; // the window fills the screen
};

// Written by the window controller itself.
struct PictavoControllerState
{
    bool isUndoDisabled = false;
    std::function<void()> continueAfterApplyingBlock;
    std::unique_ptr<DrawingToolbarController> drawingToolbar;
    // The tips window while the Tips command shows it.
    std::unique_ptr<TKTipsWindowController> welcomeScreenController;
    // The help, small-window and camera-import commands with their windows.
    std::unique_ptr<PictavoWindowCommands> windowCommands;
};

struct PictavoState : PictavoFileState,
                      PictavoSaveState,
                      PictavoPluginState,
                      PictavoToolState,
                      PictavoProgressState,
                      PictavoExtraSourceState,
                      PictavoWindowState,
                      PictavoStartScreenState,
                      PictavoCompareState,
                      PictavoInfoBarState,
                      PictavoWindowEventsState,
                      PictavoControllerState
{};

// Width of the tool-panel column and the canvas's top margin.
inline constexpr double DrawingViewToolbarWidth = 263.0;
inline constexpr double DrawingViewTopMargin = 22.0;
// The largest image opened or erased from unscaled, in pixels.
inline constexpr double kMaximumImagePixels = 40'000'000.0;

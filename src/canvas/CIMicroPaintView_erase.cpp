#include "canvas/CIMicroPaintView.h"

#include "engine/bridge/ImageProcessor.h"
#include "kit/ImageAdditional.h"
#include "kit/Preferences.h"
#include "kit/ServiceUtils.h"
#include "platform/coreimage/Context.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"

#include <QPointer>
#include <atomic>

namespace {

QString localized(const QString& key)
{
    return Bundle::mainBundle().localizedString(key);
}

QString selectedMethodName(CIMicroPaintViewOwner* owner)
{
    PaintCanvasToolPanel* panel = owner ? owner->drawingToolbar() : nullptr;
    return panel ? panel->selectedMethodName() : QString();
}

} // namespace

std::uint8_t CIMicroPaintView::cancelInpaintFlag() const
{
    return std::atomic_ref<std::uint8_t>(*cancelInpaintFlag_).load(std::memory_order_relaxed);
}

void CIMicroPaintView::setCancelInpaintFlag(std::uint8_t flag)
{
    std::atomic_ref<std::uint8_t>(*cancelInpaintFlag_).store(flag, std::memory_order_relaxed);
}

void CIMicroPaintView::applyEraseWithMethod(int method, const std::vector<std::shared_ptr<AppImage>>& imageArray)
{
    if (!owner_ || owner_->progressIsActive())
        return;
    const QString key = selectedMethodName(owner_);
    const auto& results = eraseImagesDictionary();
    if (auto cached = results.find(key); !key.isEmpty() && cached != results.end()) {
        finishInpaintWithResultImage(cached->second);
        return;
    }
    auto storedMaskEntry = results.find("mask");
    std::shared_ptr<AppImage> storedMask = storedMaskEntry != results.end() ? storedMaskEntry->second : nullptr;
    if (!storedMask && isMaskCleared()) {
        refuseEmptySelection();
        return;
    }
    std::shared_ptr<AppImage> base;
    if (auto original = results.find(QString(kOriginalImageKey)); original != results.end())
        base = original->second;
    else
        base = fastResultImageFullSize(true);
    if (!base) {
        // A full-size render is pending: start again once it has become the current state.
        CIMicroPaintViewOwner* owner = owner_;
        owner_->setContinueAfterApplyingBlock([owner, method] { owner->applyEraseWithMethod(method); });
        owner_->startSmallProgress();
        return;
    }
    owner_->startProgress();
    QPointer<CIMicroPaintView> self(this);
    Dispatch::mainQueue().async([self, base, imageArray, method, storedMask]() mutable {
        if (!self)
            return;
        CIMicroPaintView& view = *self;
        if (!storedMask) {
            storedMask = view.model_->renderMaskFullSize();
            if (!storedMask) {
                view.owner_->stopProgress();
                return;
            }
        }
        std::vector<std::shared_ptr<AppImage>> images{base};
        images.insert(images.end(), imageArray.begin(), imageArray.end());
        view.setCancelInpaintFlag(0);
        ImageProcessor::instance().setDelegate(view.owner_);
        const float quality = float(view.eraseQuality_);
        auto cancelFlag = view.cancelInpaintFlag_;
        // The working copy of the result is made on the erase thread too, not on the main one.
        const double budget = view.model_->workingBudget();
        const StateRenderer render = view.model_->stateRenderer();
        Dispatch::globalQueue(Dispatch::Priority::Default).async([self, images, storedMask, method, quality,
                                                                 cancelFlag, budget, render] {
            int status = 0;
            auto& bridge = ImageProcessor::instance();
            std::shared_ptr<AppImage> result =
                images.size() == 1
                    ? bridge.inpaintImageWithMaskMethodQualityStatusCancelFlag(images.front(), storedMask, method,
                                                                              quality, &status, cancelFlag.get())
                    : bridge.inpaintImageArrayWithMaskMethodQualityStatusCancelFlag(images, storedMask, method,
                                                                                   quality, &status,
                                                                                   cancelFlag.get());
            std::optional<PaintImageState> prepared;
            if (result)
                prepared = PaintImageState::make(result, budget, render);
            Dispatch::mainQueue().async([self, images, storedMask, status, result, prepared]() mutable {
                if (!self)
                    return;
                if (status == 2) {
                    self->interruptInpaintWithMessage(localized("CIMicroPaintErrorInformativeTextInpaint"));
                    return;
                }
                if (status == 0 && !result) {
                    // The engine found no pixel selected strongly enough to fill (a faint brush):
                    // say so rather than closing the progress panel without a word.
                    self->refuseEmptySelection();
                    return;
                }
                if (result) {
                    PaintCanvasModel& model = *self->model_;
                    if (!model.eraseImagesDictionary().count(QString(kOriginalImageKey)))
                        model.setIntoEraseDictionaryImageForKey(images.front(), QString(kOriginalImageKey));
                    if (!model.eraseImagesDictionary().count("mask"))
                        model.setIntoEraseDictionaryImageForKey(storedMask, "mask");
                    if (prepared)
                        model.adoptPreparedState(std::move(*prepared));
                }
                self->finishInpaintWithResultImage(result);
            });
        });
    });
}

void CIMicroPaintView::refuseEmptySelection()
{
    if (owner_) {
        if (owner_->progressIsActive())
            owner_->stopProgress();
        owner_->showAlert(localized("No objects selected"),
                          localized("Please select objects to remove with Selection Tools first"), localized("Close"));
    }
    postNotificationWithName(kUnselectMethodButtons);
}

void CIMicroPaintView::finishInpaintWithResultImage(const std::shared_ptr<AppImage>& result)
{
    if (result) {
        const QString key = selectedMethodName(owner_);
        const auto& results = eraseImagesDictionary();
        auto present = results.find(key);
        if (present == results.end() || present->second != result)
            insertImageForKey(result, key);
        if (owner_) {
            if (PaintCanvasToolPanel* panel = owner_->drawingToolbar()) {
                panel->setSelectedButton();
                panel->setEraseQuality();
            }
            owner_->setImageAnimated(result, false);
        }
        applyNewImage(result);
        applyMask({});
        if (!Preferences::showedHelpAboutErasingModes()) {
            QPointer<CIMicroPaintView> self(this);
            Dispatch::mainQueue().async([self] {
                if (self)
                    self->showHelpAboutErasingModes();
            });
        }
    }
    if (owner_)
        owner_->stopProgress();
}

void CIMicroPaintView::showHelpAboutErasingModes()
{
    const QString localization = ServiceUtils::currentLocalization();
    QString background = "{{670, 359},{340,110}}";
    if (localization == "de")
        background = "{{550, 359},{420,110}}";
    else if (localization == "en")
        background = "{{704, 375},{305,95}}";
    const QString line = localization == "de" ? "{{948,420},{74,6}}" : "{{968,420},{74,6}}";
    Dictionary callout;
    callout.set("backgroundViewFrame", background);
    callout.set("lineViewFrame", line);
    callout.set("helpText", localized("CIMicroPaintHelpEraseMessage"));
    callout.set("moreInfoLink", "tab2");
    if (owner_)
        owner_->fastHelpClick({callout});
    Preferences::setShowedHelpAboutErasingModes(true);
}

void CIMicroPaintView::interruptInpaintWithMessage(const QString& message)
{
    if (owner_)
        owner_->stopProgress();
    postNotificationWithName(kUnselectMethodButtons);
    if (message.isEmpty())
        return;
    QPointer<CIMicroPaintView> self(this);
    Dispatch::mainQueue().async([self, message] {
        if (self && self->owner_)
            self->owner_->showAlert(localized("CIMicroPaintErrorMessageInpaint"), message, localized("Ok"));
    });
}

void CIMicroPaintView::updateProgress(double percent)
{
    if (owner_)
        owner_->updateProgress(percent);
}

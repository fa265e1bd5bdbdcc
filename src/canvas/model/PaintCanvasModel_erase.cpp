#include "canvas/model/PaintCanvasModel.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"

// The cached erase results: every change is an undo step; more than two keys (the starting
// image, the mask and a result) show the erase button pushed.

void PaintCanvasModel::insertImageForKey(const std::shared_ptr<AppImage>& image, const QString& key)
{
    auto present = eraseImages_.find(key);
    std::shared_ptr<AppImage> old = present != eraseImages_.end() ? present->second : nullptr;
    registerOnSelf([this, old, key] { setIntoEraseDictionaryImageForKey(old, key); });
    eraseImages_[key] = image;
    if (eraseImages_.size() > 2)
        NotificationCenter::defaultCenter().post(kUnselectMethodButtons, Value(false));
}

void PaintCanvasModel::removeImageForKey(const QString& key)
{
    auto present = eraseImages_.find(key);
    std::shared_ptr<AppImage> old = present != eraseImages_.end() ? present->second : nullptr;
    registerOnSelf([this, old, key] { setIntoEraseDictionaryImageForKey(old, key); });
    eraseImages_.erase(key);
    if (eraseImages_.size() <= 2)
        NotificationCenter::defaultCenter().post(kUnselectMethodButtons, Value(true));
}

void PaintCanvasModel::setIntoEraseDictionaryImageForKey(const std::shared_ptr<AppImage>& image, const QString& key)
{
    if (image)
        insertImageForKey(image, key);
    else
        removeImageForKey(key);
}

void PaintCanvasModel::resetEraseDictionary()
{
    blackMaskImageNumber_.reset();
    if (undoManager_)
        undoManager_->beginUndoGrouping();
    std::vector<QString> keys;
    for (const auto& entry : eraseImages_)
        keys.push_back(entry.first);
    for (const auto& key : keys)
        removeImageForKey(key);
    if (undoManager_)
        undoManager_->endUndoGrouping();
    postNotificationWithName(kUnselectMethodButtons);
}

bool PaintCanvasModel::isMaskClear()
{
    return isMaskCleared() && !eraseImages_.count("mask");
}

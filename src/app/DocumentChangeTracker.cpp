/*
 * Reduces the undo history to a number, `position_`, and compares it with the number at the last
 * save. Undo and redo notifications move it by one through stepped(), while closed undo groups add
 * their new steps through stepsClosed(). The change handler runs only when the result of
 * isEdited() flips.
 */
#include "app/DocumentChangeTracker.h"

#include "platform/foundation/UndoManager.h"

DocumentChangeTracker::DocumentChangeTracker(UndoManager* undoManager) : undoManager_(undoManager)
{
    if (!undoManager_)
        return;
    // Steps registered before the tracker existed belong to the opened state and are not counted.
    lastStepCount_ = undoManager_->registeredStepCount();
    lastDocumentStepCount_ = undoManager_->registeredDocumentStepCount();
    auto& center = NotificationCenter::defaultCenter();
    const Value sender = Value::fromQObject(undoManager_);
    tokens_.push_back(center.addObserver(UndoManager::DidCloseUndoGroupNotification, sender,
                                         [this](const Notification&) { stepsClosed(); }));
    tokens_.push_back(center.addObserver(UndoManager::DidUndoChangeNotification, sender,
                                         [this](const Notification&) { stepped(-1); }));
    tokens_.push_back(center.addObserver(UndoManager::DidRedoChangeNotification, sender,
                                         [this](const Notification&) { stepped(+1); }));
}

DocumentChangeTracker::~DocumentChangeTracker() = default;

bool DocumentChangeTracker::isEdited() const
{
    // An empty `savedPosition_` means that no position counts as saved, so only markSaved() can
    // clear the flag.
    return forcedEdited_ || !savedPosition_ || *savedPosition_ != position_;
}

void DocumentChangeTracker::markSaved()
{
    const bool was = isEdited();
    forcedEdited_ = false;
    savedPosition_ = position_;
    // Steps already registered in a group that is still open are part of what was saved; without
    // new counts here, its closing would mark the document edited.
    if (undoManager_) {
        lastStepCount_ = undoManager_->registeredStepCount();
        lastDocumentStepCount_ = undoManager_->registeredDocumentStepCount();
    }
    if (was && changeHandler_)
        changeHandler_();
}

void DocumentChangeTracker::markEdited()
{
    const bool was = isEdited();
    forcedEdited_ = true;
    if (!was && changeHandler_)
        changeHandler_();
}

void DocumentChangeTracker::stepped(long delta)
{
    if (!undoManager_->lastStepChangedDocument())
        return;
    const bool was = isEdited();
    position_ += delta;
    if (was != isEdited() && changeHandler_)
        changeHandler_();
}

void DocumentChangeTracker::stepsClosed()
{
    const std::uint64_t count = undoManager_->registeredStepCount();
    // A group that closes without a new step leaves the redo stack, and so the saved position,
    // alone.
    if (count == lastStepCount_)
        return;
    const bool was = isEdited();
    const std::uint64_t documentCount = undoManager_->registeredDocumentStepCount();
    const long steps = long(documentCount - lastDocumentStepCount_);
    lastStepCount_ = count;
    lastDocumentStepCount_ = documentCount;
    // A new step clears the redo stack: a saved state waiting there can no longer be reached.
    if (savedPosition_ && *savedPosition_ > position_)
        savedPosition_.reset();
    // Added only after the check above. Saved at 5 and undone to 3, a new step drops the saved 5
    // and leads to 4; if 5 were kept, one more step would look saved.
    position_ += steps;
    if (was != isEdited() && changeHandler_)
        changeHandler_();
}

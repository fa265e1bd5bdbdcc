#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class UndoManager;

// The document's edited flag, following its undo manager: each new step that changes the
// document moves one state forward, undoing it one back and redoing it one forward again;
// steps that change only how it is shown (a mode, a tool) move nothing. The document is edited
// while it stands away from the state last opened or saved; a new step taken while the saved
// state waited on the redo stack makes that state unreachable, so the document stays edited
// until saved. Main thread only.
class DocumentChangeTracker
{
public:
    explicit DocumentChangeTracker(UndoManager* undoManager);
    ~DocumentChangeTracker();
    DocumentChangeTracker(const DocumentChangeTracker&) = delete;
    DocumentChangeTracker& operator=(const DocumentChangeTracker&) = delete;

    bool isEdited() const;
    // The current state is the saved one.
    void markSaved();
    // Edited whatever the undo stack says, until the next markSaved.
    void markEdited();
    // Told after every change of isEdited().
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

private:
    void stepped(long delta);
    void stepsClosed();

    UndoManager* undoManager_;
    long position_ = 0;
    std::optional<long> savedPosition_ = 0;
    bool forcedEdited_ = false;
    std::uint64_t lastStepCount_ = 0;
    std::uint64_t lastDocumentStepCount_ = 0;
    std::function<void()> changeHandler_;
    std::vector<NotificationCenter::ObserverToken> tokens_;
};

#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

class NotificationCenter;

// Undo and redo stacks of grouped actions. Main thread only.
//
// Grouping: with groupsByEvent (the default) the first registration of an event-loop turn opens
// a group that closes at the end of the turn (Dispatch::atEndOfTurn), so everything registered
// in one turn is one undo step; beginUndoGrouping/endUndoGrouping nest inside it. Without
// groupsByEvent, registrations outside an explicit group are ignored with a warning.
//
// An action is a closure with a target. Actions registered while undoing land on the redo stack,
// those registered while redoing on the undo stack; any other registration clears the redo stack.
// A QObject target's actions are removed when it is destroyed; for other targets call
// removeAllActionsWithTarget before the target goes. Either way a dead target's action never runs.
//
// Notifications (object: Value::fromQObject(this)) go to the centre given at construction.
class UndoManager : public QObject
{
public:
    using Action = std::function<void()>;

    static constexpr std::string_view CheckpointNotification = "UndoManagerCheckpointNotification";
    static constexpr std::string_view DidOpenUndoGroupNotification = "UndoManagerDidOpenUndoGroupNotification";
    static constexpr std::string_view WillCloseUndoGroupNotification = "UndoManagerWillCloseUndoGroupNotification";
    static constexpr std::string_view DidCloseUndoGroupNotification = "UndoManagerDidCloseUndoGroupNotification";
    static constexpr std::string_view WillUndoChangeNotification = "UndoManagerWillUndoChangeNotification";
    static constexpr std::string_view DidUndoChangeNotification = "UndoManagerDidUndoChangeNotification";
    static constexpr std::string_view WillRedoChangeNotification = "UndoManagerWillRedoChangeNotification";
    static constexpr std::string_view DidRedoChangeNotification = "UndoManagerDidRedoChangeNotification";

    explicit UndoManager(QObject* parent = nullptr);
    // `center` is not owned and must outlive the manager.
    UndoManager(NotificationCenter& center, QObject* parent = nullptr);
    ~UndoManager() override;

    // Registers `action` as the undo of what the caller just did. Ignored while registration is
    // disabled. `target` is not owned.
    void registerUndo(QObject* target, Action action);
    void registerUndo(const void* target, Action action);
    // The same for a step that changes only how the document is shown (a mode, a tool): it is
    // undone and redone like any other, but a group made only of such steps does not change
    // the document (registeredDocumentStepCount, lastStepChangedDocument).
    void registerViewUndo(QObject* target, Action action);
    void registerViewUndo(const void* target, Action action);

    void beginUndoGrouping();
    // Unbalanced calls are reported and ignored.
    void endUndoGrouping();
    int groupingLevel() const { return int(openGroups_.size()); }
    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool groupsByEvent);

    // Number of undo steps kept; 0 keeps all. Lowering it drops the oldest steps at once.
    int levelsOfUndo() const { return levelsOfUndo_; }
    void setLevelsOfUndo(int levels);

    // Names the group being built (the outermost open group), or else the last undo step.
    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;

    bool canUndo() const;
    bool canRedo() const { return !redoStack_.empty(); }
    // Both close the turn's automatic group first; refused (with a warning) inside explicit
    // groups and while an undo or redo runs.
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    // Counts the steps made by registrations (not by undoing or redoing) since construction;
    // a document compares it to tell a new change from an undo back to a saved state.
    std::uint64_t registeredStepCount() const { return registeredStepCount_; }
    // Of those, the steps that changed the document.
    std::uint64_t registeredDocumentStepCount() const { return registeredDocumentStepCount_; }
    // Whether the last undo or redo took back (or made again) a change of the document.
    bool lastStepChangedDocument() const { return lastStepChangedDocument_; }
    bool isRedoing() const { return redoing_; }

    // Nested: registration resumes after as many enables as disables.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disableCount_ == 0; }

    // Clears both stacks and every open group, and re-enables registration.
    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);

private:
    struct Entry
    {
        const void* target;
        QPointer<QObject> guard; // set for QObject targets
        bool guarded;
        Action action;
        bool changesDocument = true;
    };
    struct Group
    {
        std::vector<Entry> entries;
        QString name;
        bool changesDocument() const;
    };

    void add(Entry entry);
    // Runs a registration and marks the entry it added as one that changes only the view.
    void addViewStep(const std::function<void()>& registration);
    void openGroup();
    void closeAutomaticGroup();
    void trim(std::deque<Group>& stack) const;
    void step(bool undoing);
    void run(Group group, bool undoing);
    void post(std::string_view name);

    NotificationCenter& center_;
    std::deque<Group> undoStack_; // oldest first
    std::deque<Group> redoStack_;
    std::vector<Group> openGroups_; // outermost first
    std::map<const QObject*, QMetaObject::Connection> watchedTargets_;
    bool automaticGroupOpen_ = false;
    bool groupsByEvent_ = true;
    int levelsOfUndo_ = 0;
    int disableCount_ = 0;
    std::uint64_t registeredStepCount_ = 0;
    std::uint64_t registeredDocumentStepCount_ = 0;
    bool lastStepChangedDocument_ = false;
    bool undoing_ = false;
    bool redoing_ = false;
};

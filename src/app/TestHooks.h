#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// Scripted commands read line by line from standard input, each answered with one line on
// standard output ("ok ..." or "error ..."): what the end-to-end tests and scripted runs under a
// virtual display do instead of a person. Built only with the KELVANE_TEST_HOOKS option and
// active only when the environment has KELVANE_TEST_COMMANDS=1.
//
//   state                      edited, tool, image size and type, file, progress, undo/redo
//   undo-folder                this process's folder of undo states
//   panels immediate           answer panels from the queues below instead of showing them
//   answer-alert N             queue an alert answer (1000 first button, 1001, 1002)
//   answer-save PATH           queue OK for the next save panel, with PATH
//   open PATH                  open as the document controller does
//   stroke X1 Y1 X2 Y2         drag the brush from one full-size pixel to another
//   erase METHOD QUALITY       erase with a method (0-2) and a quality (0, 0.5, 1)
//   cancel                     the progress panel's Cancel
//   undo | redo | save | quit  the menu commands
//   revert | copy | paste      the menu commands
//   add-source PATH            add an extra source photo for the erase
//   print PATH                 print through the immediate panels into a PDF file
//   zoom in|out|fit|actual     the zoom commands
//   tool erase|retouch|adjust|crop   the top bar's mode buttons
//   slider NAME POSITION       a tool panel slider (its field name, e.g. exposure, shadow) moved
//                              to a position, as a drag sends it
//   shot PATH                  the window as a PNG file
//   apply | plugin-cancel      plug-in mode's Apply and Cancel buttons
//
// KELVANE_TEST_SCRIPT="cmd; cmd; ..." runs those commands once the photo is open, each when the
// window is idle again (for a run started by a host, which has no standard input of ours: a
// scripted run does not read standard input).
// KELVANE_TEST_PANELS=immediate answers panels as "panels immediate" does, from the start.
class TestHooks : public QObject
{
public:
    explicit TestHooks(QString undoFolder);
    ~TestHooks() override;

private:
    void readCommands();
    void answer(const QString& text);
    void runScript();
    QString run(const QString& line);

    QString undoFolder_;
    QSocketNotifier* notifier_ = nullptr;
    int answers_ = -1; // where answers are written
    QByteArray pending_;
    QStringList script_;
    QElapsedTimer scriptWait_; // since the last script command ran
    bool waitReported_ = false;
};

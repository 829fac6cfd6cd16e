// The windows started as the program starts them, on Qt's offscreen
// platform, with their modal dialogs answered from a timer.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QPoint;
class TApplication;
class TImage;

namespace guitest {

struct Box {
    QString title;
    QString text;
    bool error; // the standard error box (critical icon)
    bool question = false; // a Yes / No question (vcl::AskYesNo)
};

// Creates the application object and the windows (Form1, ShowPho, Form2 and
// the hidden LabForm), with a fresh workbench, and shows the main window.
// Destroys them again at the end. Needs a QApplication (QTEST_MAIN provides it).
class Windows {
public:
    Windows();
    ~Windows();

    // The next open dialog gets `path` typed into its file name box and is
    // confirmed; an empty path cancels it.
    void AnswerOpenDialog(const QString& path);
    // "Open image(O)" answered with `path` (empty: Cancel).
    void Open(const QString& path);
    // Message boxes shown and answered since the start (or the last Take):
    // OK, and for a question the answer AnswerQuestions chose.
    QList<Box> TakeBoxes();
    // Yes / No questions are answered `yes` from now on; No at first.
    void AnswerQuestions(bool yes);
    // How many times a modal dialog of any kind (a file dialog, a box, Go
    // to...) was found waiting for its answer with the busy pointer showing.
    // Dialogs other than file dialogs and boxes are left to the test to answer.
    int BusyPointerWhileWaiting() const;
    // The object names of the modal dialogs found waiting, in the order they
    // came up (a dialog shown again after another counts again).
    QStringList DialogsSeen() const;
    // What the file name box of the last file dialog held when it came (the
    // name a save dialog proposes).
    QString LastProposedName() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The pointer over the middle of a cell (column, row) of an image at its
// zoom: (c + 1/2) x zoom, which lies in the cell whether the cell is drawn
// as a block of pixels or shares one pixel with others.
void PointAt(TImage* image, QPoint cell);

} // namespace guitest

// The lab's "Shift the picture…" (Ctrl+Shift+M in the main window and the
// lab, and in the source viewer's context menu): the picture shown moved by
// whole pixels, with wrap-around or the edge repeated (lab/Shift.h), saved
// beside it as a BMP of its own ("scene-shift-x1-y0-wrap.bmp"; the picture's
// file stays as it is) and opened as a new picture, as "Open image(O)"
// opens one. The lab's reference becomes the picture that was shifted, so
// that its error measures the shifted picture's reconstruction against it.
#pragma once

#include <QObject>

#include <string>

class QAction;
class QWidget;
class TForm1;
class TForm2;
class TLabForm;

namespace vantorel::lab {
struct Shift;
}

class TShiftPicture : public QObject {
    Q_OBJECT
public:
    TShiftPicture(TForm1& main, TForm2& source, TLabForm& lab);

    // Asks for the move ("1,0", "0,1:edge"), then shifts. Refusals (no
    // picture, a move as large as the picture, a text that is no move) go to
    // the application's boxes, with nothing changed.
    void Ask();
    // The shift itself, once the move is known; returns the new file's name,
    // or "" when a file of that name is there and the user keeps it.
    std::string ShiftBy(const vantorel::lab::Shift& shift);

private:
    QAction* AddAction(QWidget& window);

    TForm1& main_;
    TForm2& source_;
    TLabForm& lab_;
};

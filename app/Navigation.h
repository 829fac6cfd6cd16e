// The status lines of the three windows, and the ways between the pictures
// and the numbers: a double click on a pixel selects its field in the memo,
// Ctrl+G in the memo goes to a row and a column, and the viewers mark the
// cell whose field the caret is on. The main window makes one and tells it
// of each listing and of each painting of the result; what it needs of the
// main window is given to it here, and it calls nothing of TForm1.
#pragma once

#include "vcl/Vcl.h"
#include "workbench/Operations.h"
#include "workbench/Workbench.h"

#include <QPoint>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TForm2;
class TShowPho;

namespace vantorel {

class Navigation {
public:
    // `window` is the main window (its status line, the owner of the "Go
    // to" dialog) and `memo` the memo that shows its listings; `nextBase`
    // gives the base that the next listing takes.
    Navigation(const Workbench& bench, TForm& window, TMemo& memo, std::function<Base()> nextBase);
    // The memo outlives it (a control of the main window): its hooks go.
    ~Navigation();
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    // Hooks the memo and the viewers up, then fills every status line.
    void Connect(TForm2& source, TShowPho& result);

    // The memo now shows `listing`, in `base`.
    void Listed(Base base, const Listing& listing);

    // What the result viewer shows: the planes' generation it was painted
    // from and its size.
    struct ShownResult {
        std::uint64_t generation = 0;
        int width = 0, height = 0;
        Painting painting;
    };
    // Nothing before the first painting.
    const std::optional<ShownResult>& Shown() const { return shown_; }
    // The result viewer was painted: the caret's cell is marked on the new
    // picture too. `painted` gives the readout's error and scales.
    void ResultPainted(ShownResult shown, ShownPainting painted = {});

    // The memo's caret on the field of cell (row, column), which is
    // selected and scrolled into view; nothing when the memo has no such field.
    void GoToCell(int row, int column);
    // Ctrl+G in the memo: asks for a row and a column, then GoToCell.
    void AskGoTo();
    // Every status line as the workbench, the memo and the viewers now are.
    void UpdateStatus();
    // The main window's status line alone (the base of the next listing changed).
    void UpdateMainStatus() { UpdateMainStatus(CaretCell()); }
    // The cell whose field the memo's caret is on, as (column, row).
    std::optional<QPoint> CaretCell() const;

private:
    void CaretMoved();
    // With the caret's cell already found: finding it reads the caret's line.
    void UpdateMainStatus(std::optional<QPoint> caretCell);
    void UpdateSourceStatus();
    void UpdateResultStatus();
    // What the painting shown says of `cell` beyond the planes' readout: the
    // error of the difference picture, the scale of its band or picture.
    QString PaintedWords(QPoint cell) const;
    // The viewers' images, once connected.
    std::vector<TImage*> Images() const;

    const Workbench& bench_;
    TForm& window_;
    TMemo& memo_;
    std::function<Base()> nextBase_;
    TForm2* source_ = nullptr;
    TShowPho* result_ = nullptr;
    // The listing the memo shows: its base and its field width (0: none).
    std::optional<Base> listedBase_;
    int listedFieldWidth_ = 0;
    // The cell the viewers mark, and those under the pointer, as (column, row).
    std::optional<QPoint> markedCell_, sourcePointer_, resultPointer_;
    std::optional<ShownResult> shown_;
    ShownPainting painted_;
};

} // namespace vantorel

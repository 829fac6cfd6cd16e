// The status lines of the three windows, and the ways between the pictures
// and the numbers: a double click on a pixel selects its field in the memo,
// Ctrl+G in the memo goes to a row and a column, and the viewers mark the
// cell whose field the caret is on.
#include "app/GetPixels.h"

#include "app/GoToDialog.h"
#include "app/Show.h"
#include "app/Unit2.h"
#include "output/ListingFields.h"
#include "workbench/Status.h"

#include <QRadioButton>

#include <algorithm>
#include <string>

namespace {

// Line `row` of the memo as one byte a character (a listing is ASCII; any
// other character stays one non-blank byte, so the columns still match).
std::string LineText(const TMemo* memo, qsizetype row)
{
    const vcl::MemoText& text = memo->Content();
    return text.Mid(row, 0, text.LineLength(row)).toLatin1().toStdString();
}

QString CellWords(QPoint cell)
{
    return QStringLiteral("row %1, column %2").arg(cell.y()).arg(cell.x());
}

bool Holds(const TImage* image, QPoint cell)
{
    const QImage& picture = image->Picture()->Image();
    return cell.x() >= 0 && cell.y() >= 0 && cell.x() < std::min(image->UnzoomedWidth(), picture.width())
           && cell.y() < std::min(image->UnzoomedHeight(), picture.height());
}

} // namespace

void TForm1::ConnectViewers()
{
    AddStatusBar();
    Memo1->OnCaretMoved = [this] { CaretMoved(); };
    Memo1->OnGoTo = [this] { Application->Dispatch([this] { AskGoTo(); }); };
    Form2->Image1->OnPointerCell = [this](std::optional<QPoint> cell) {
        sourcePointer_ = cell;
        UpdateSourceStatus();
    };
    ShowPho->Image2->OnPointerCell = [this](std::optional<QPoint> cell) {
        resultPointer_ = cell;
        UpdateResultStatus();
    };
    for (TImage* image : {Form2->Image1, ShowPho->Image2})
        image->OnDoubleClickCell = [this](QPoint cell) { GoToCell(cell.y(), cell.x()); };
    Form2->ScrollBox1->OnZoomChanged = [this] { UpdateSourceStatus(); };
    ShowPho->ScrollBox2->OnZoomChanged = [this] { UpdateResultStatus(); };
    // A result that still shows the planes is painted again at once in the
    // new way; an older one waits for "show", as its status line says.
    ShowPho->OnPaintingChanged = [this] {
        Application->Dispatch([this] {
            const StatusAtEnd status{this};
            if (shown_ && shown_->generation == Bench.Generation)
                PaintResult();
        });
    };
    connect(Radio1, &QRadioButton::toggled, this, [this] { UpdateMainStatus(); });
    UpdateStatus();
}

void TForm1::UpdateStatus()
{
    try {
        UpdateMainStatus();
        UpdateSourceStatus();
        UpdateResultStatus();
    } catch (...) {
        // A status line is no reason to fail a click: the next update tries again.
    }
}

std::optional<QPoint> TForm1::CaretCell() const
{
    const vcl::MemoPosition caret = Memo1->Caret();
    if (caret.line >= Memo1->Content().LineCount() || caret.line >= Bench.ImageHeight || Bench.ImageWidth <= 0)
        return std::nullopt;
    const auto field = vantorel::FieldAt(LineText(Memo1, caret.line), caret.column, listedFieldWidth_,
                                         Bench.ImageWidth);
    if (!field)
        return std::nullopt;
    return QPoint(*field, int(caret.line));
}

void TForm1::CaretMoved()
{
    // A new listing puts the caret at the start with nothing selected: the
    // viewers mark nothing until the caret is put somewhere.
    const bool fresh = Memo1->Caret() == vcl::MemoPosition{} && !Memo1->HasSelection();
    const std::optional<QPoint> caretCell = CaretCell();
    const std::optional<QPoint> cell = fresh ? std::nullopt : caretCell;
    if (cell != markedCell_) {
        markedCell_ = cell;
        for (TImage* image : {Form2->Image1, ShowPho->Image2}) {
            const bool held = cell && Holds(image, *cell);
            image->SetMarkedCell(held ? cell : std::nullopt);
            // Moving through the memo brings the cell into view; a new
            // listing, which puts the caret back at the start, does not.
            if (held && Memo1->hasFocus())
                image->ScrollToCell(*cell);
        }
    }
    UpdateMainStatus(caretCell);
}

void TForm1::GoToCell(int row, int column)
{
    if (row < 0 || row >= Memo1->Content().LineCount() || row >= Bench.ImageHeight)
        return;
    const auto span = vantorel::SpanOfField(LineText(Memo1, row), column, listedFieldWidth_, Bench.ImageWidth);
    if (!span)
        return;
    // The caret at the number's start, so that it is on the field it selects.
    Memo1->SelectRange(row, span->end, span->number);
    for (TImage* image : {Form2->Image1, ShowPho->Image2})
        if (Holds(image, QPoint(column, row)))
            image->ScrollToCell(QPoint(column, row));
}

void TForm1::AskGoTo()
{
    if (Memo1->Content().CharacterCount() == 0 || Bench.ImageHeight <= 0 || Bench.ImageWidth <= 0)
        return;
    const QPoint current = CaretCell().value_or(QPoint(0, 0));
    if (const auto cell = TGoToDialog::Ask(this, Bench.ImageHeight, Bench.ImageWidth, current)) {
        GoToCell(cell->y(), cell->x());
        Memo1->setFocus();
    }
}

void TForm1::UpdateMainStatus(std::optional<QPoint> caretCell)
{
    TStatusBar* bar = StatusBar();
    if (!bar)
        return;
    bar->SetText(QString::fromStdString(vantorel::PictureStatus(Bench)));

    // The caret's cell, and the selection's rows and columns, from the first
    // selected field to the last.
    QString caret;
    if (caretCell) {
        caret = CellWords(*caretCell);
        if (Memo1->HasSelection()) {
            vcl::MemoPosition first = Memo1->Anchor(), last = Memo1->Caret();
            if (last.line < first.line || (last.line == first.line && last.column < first.column))
                std::swap(first, last);
            // The last selected character is the one before the end.
            if (last.column > 0)
                --last.column;
            else if (last.line > first.line)
                last = {last.line - 1, Memo1->Content().LineLength(last.line - 1)};
            const auto fieldOf = [this](vcl::MemoPosition p) {
                return vantorel::FieldAt(LineText(Memo1, p.line), p.column, listedFieldWidth_, Bench.ImageWidth)
                    .value_or(0);
            };
            const qint64 rows = last.line - first.line + 1;
            const qint64 columns = std::abs(fieldOf(last) - fieldOf(first)) + 1;
            // Short, so that the picture's line keeps its room: rows × columns.
            caret += QStringLiteral(" · %1 × %2 selected").arg(rows).arg(columns);
        }
    }
    bar->SetPanelText(1, caret);

    // The base the memo shows, and the radio's choice when it differs.
    QString base;
    if (listedBase_ && Memo1->Content().CharacterCount() > 0) {
        const auto name = [](vantorel::Base b) {
            return b == vantorel::Base::Decimal ? QStringLiteral("decimal") : QStringLiteral("hexadecimal");
        };
        base = name(*listedBase_);
        if (ListingBase() != *listedBase_)
            base += QStringLiteral("; next: %1").arg(name(ListingBase()));
    }
    bar->SetPanelText(2, base);
}

void TForm1::UpdateSourceStatus()
{
    TStatusBar* bar = Form2 ? Form2->StatusBar() : nullptr;
    if (!bar)
        return;
    QString readout;
    const QImage& picture = Form2->Image1->Picture()->Image();
    if (sourcePointer_ && sourcePointer_->x() < picture.width() && sourcePointer_->y() < picture.height()) {
        readout = QStringLiteral("%1: gray %2")
                      .arg(CellWords(*sourcePointer_))
                      .arg(vantorel::GrayOfColour(vcl::PixelColour(picture, sourcePointer_->x(), sourcePointer_->y())));
    }
    bar->SetText(readout);
    bar->SetPanelText(1, Form2->ScrollBox1->ZoomText());
}

void TForm1::UpdateResultStatus()
{
    TStatusBar* bar = ShowPho ? ShowPho->StatusBar() : nullptr;
    if (!bar)
        return;
    QString readout;
    if (resultPointer_ && shown_) {
        readout = CellWords(*resultPointer_);
        if (const auto cell = vantorel::ReadCell(Bench, resultPointer_->y(), resultPointer_->x())) {
            readout += QStringLiteral(": byte %1 · value %2").arg(cell->byte).arg(QString::fromStdString(cell->value));
            if (!cell->band.empty())
                readout += QStringLiteral(" · %1").arg(QString::fromStdString(cell->band));
        }
    }
    bar->SetText(readout);
    bar->SetPanelText(1, ShowPho->ScrollBox2->ZoomText());
    QString state;
    if (shown_ && shown_->generation != Bench.Generation) {
        state = QStringLiteral("not current: click show");
    } else {
        const vantorel::Painting p = ShowPho->Painting();
        if (p.forTheEye)
            state = p.outlines ? QStringLiteral("bands for the eye, outlined") : QStringLiteral("bands for the eye");
        else if (p.outlines)
            state = QStringLiteral("stored bytes, outlined");
    }
    bar->SetPanelText(2, state);
}

#include "app/Navigation.h"

#include "app/GoToDialog.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "app/lab/LabWords.h"
#include "base/Basics.h"
#include "lab/EightBit.h"
#include "lab/Scales.h"
#include "output/CellText.h"
#include "output/ListingFields.h"
#include "workbench/Status.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace vantorel {

namespace {

// Line `row` of the memo as one byte a character (a listing is ASCII; any
// other character stays one non-blank byte, so the columns still match).
std::string LineText(const TMemo& memo, qsizetype row)
{
    const vcl::MemoText& text = memo.Content();
    return text.Mid(row, 0, text.LineLength(row)).toLatin1().toStdString();
}

QString CellWords(QPoint cell)
{
    return QStringLiteral("row %1, column %2").arg(cell.y()).arg(cell.x());
}

// What the main status line's colour notice means, for its tooltip.
const char* const ColourNoticeTip =
    "The picture has pixels that are not gray. Each pixel's gray level is its colour value (red + 256 × green + "
    "65536 × blue) divided by 65793, rounded down: a pure blue pixel gives 254, pure red or pure green 0, and a gray "
    "pixel its own level.";

// Why a -HAAR would not give the picture back, for the warning's tooltip.
const char* const InverseWarningTip =
    "-HAAR doubles the region. After a level of odd size the region comes back one row or column short of that "
    "level's pairs, and after a reset it holds the picture itself: the inverse then mixes bands, and the picture it "
    "gives is shifted and blocky. \"Undo all levels\" (Ctrl+U, also in the wavelet lab) undoes every level on its "
    "own block and gives the picture back, but for the rows and columns the levels zeroed.";

// The cell's value on the orthonormal scale (lab/Scales.h), for a detail or
// a mean; nothing for the picture's own cells and the others.
QString OrthonormalWords(const Workbench& bench, QPoint cell)
{
    const Band band = BandOfCell(bench.ImageHeight, bench.ImageWidth, bench.Stack, cell.y(), cell.x());
    if (!lab::IsDetailBand(band) && band.kind != BandKind::Means)
        return {};
    const std::size_t i = std::size_t(cell.y()) * bench.CoefStride() + std::size_t(cell.x());
    if (i >= bench.CoefPlane.size())
        return {};
    // A power of two times a float: exact, and shown in the fewest digits
    // that give it back.
    return QStringLiteral(" · orthonormal %1").arg(ValueText(lab::ToOrthonormal(bench.CoefPlane[i], band)));
}

} // namespace

Navigation::Navigation(const Workbench& bench, TForm& window, TMemo& memo, std::function<Base()> nextBase)
    : bench_(bench), window_(window), memo_(memo), nextBase_(std::move(nextBase))
{
}

Navigation::~Navigation()
{
    memo_.OnCaretMoved = nullptr;
    memo_.OnGoTo = nullptr;
}

void Navigation::Connect(TForm2& source, TShowPho& result)
{
    source_ = &source;
    result_ = &result;
    // The result viewer's save reads the scale of what it holds.
    result.PaintedBy = [this]() -> std::optional<TShowPho::HeldPainting> {
        if (!shown_)
            return std::nullopt;
        return TShowPho::HeldPainting{shown_->painting, &painted_};
    };
    memo_.OnCaretMoved = [this] { CaretMoved(); };
    memo_.OnGoTo = [this] { Application->Dispatch([this] { AskGoTo(); }); };
    source.Image1->OnPointerCell = [this](std::optional<QPoint> cell) {
        sourcePointer_ = cell;
        UpdateSourceStatus();
    };
    result.Image2->OnPointerCell = [this](std::optional<QPoint> cell) {
        resultPointer_ = cell;
        UpdateResultStatus();
    };
    for (TImage* image : Images())
        image->OnDoubleClickCell = [this](QPoint cell) { GoToCell(cell.y(), cell.x()); };
    source.ScrollBox1->OnZoomChanged = [this] { UpdateSourceStatus(); };
    result.ScrollBox2->OnZoomChanged = [this] { UpdateResultStatus(); };
    UpdateStatus();
}

std::vector<TImage*> Navigation::Images() const
{
    std::vector<TImage*> images;
    if (source_)
        images.push_back(source_->Image1);
    if (result_)
        images.push_back(result_->Image2);
    return images;
}

void Navigation::Listed(Base base, const Listing& listing)
{
    // What the status line and the way to a cell's field need to know of
    // the memo's text: its base and the width of its fields.
    listedBase_ = base;
    listedFieldWidth_ = listing.Columns() > 0 ? int((listing.LineBytes() - 2) / std::size_t(listing.Columns())) : 0;
    CaretMoved();
}

void Navigation::ResultPainted(ShownResult shown, ShownPainting painted)
{
    shown_ = shown;
    painted_ = std::move(painted);
    markedCell_.reset();
    CaretMoved();
}

void Navigation::UpdateStatus()
{
    try {
        UpdateMainStatus();
        UpdateSourceStatus();
        UpdateResultStatus();
    } catch (...) {
        // A status line is no reason to fail a click: the next update tries again.
    }
}

std::optional<QPoint> Navigation::CaretCell() const
{
    const vcl::MemoPosition caret = memo_.Caret();
    if (caret.line >= memo_.Content().LineCount() || caret.line >= bench_.ImageHeight || bench_.ImageWidth <= 0)
        return std::nullopt;
    const auto field = FieldAt(LineText(memo_, caret.line), caret.column, listedFieldWidth_, bench_.ImageWidth);
    if (!field)
        return std::nullopt;
    return QPoint(*field, int(caret.line));
}

void Navigation::CaretMoved()
{
    // A new listing puts the caret at the start with nothing selected: the
    // viewers mark nothing until the caret is put somewhere.
    const bool fresh = memo_.Caret() == vcl::MemoPosition{} && !memo_.HasSelection();
    const std::optional<QPoint> caretCell = CaretCell();
    const std::optional<QPoint> cell = fresh ? std::nullopt : caretCell;
    if (cell != markedCell_) {
        markedCell_ = cell;
        for (TImage* image : Images()) {
            const bool held = cell && image->ShowsCell(*cell);
            image->SetMarkedCell(held ? cell : std::nullopt);
            // Moving through the memo brings the cell into view; a new
            // listing, which puts the caret back at the start, does not.
            if (held && memo_.hasFocus())
                image->ScrollToCell(*cell);
        }
    }
    UpdateMainStatus(caretCell);
}

void Navigation::GoToCell(int row, int column)
{
    if (row < 0 || row >= memo_.Content().LineCount() || row >= bench_.ImageHeight)
        return;
    const auto span = SpanOfField(LineText(memo_, row), column, listedFieldWidth_, bench_.ImageWidth);
    if (!span)
        return;
    // The caret at the number's start, so that it is on the field it selects.
    memo_.SelectRange(row, span->end, span->number);
    for (TImage* image : Images())
        if (image->ShowsCell(QPoint(column, row)))
            image->ScrollToCell(QPoint(column, row));
}

void Navigation::AskGoTo()
{
    if (memo_.Content().CharacterCount() == 0 || bench_.ImageHeight <= 0 || bench_.ImageWidth <= 0)
        return;
    const QPoint current = CaretCell().value_or(QPoint(0, 0));
    if (const auto cell = TGoToDialog::Ask(&window_, bench_.ImageHeight, bench_.ImageWidth, current)) {
        GoToCell(cell->y(), cell->x());
        memo_.setFocus();
    }
}

void Navigation::UpdateMainStatus(std::optional<QPoint> caretCell)
{
    TStatusBar* bar = window_.StatusBar();
    if (!bar)
        return;
    bar->SetText(QString::fromStdString(StatusLine(bench_)));
    // Where -HAAR will not (or did not) give the picture back, the line
    // starts with it, and its tooltip says why.
    bar->SetPanelToolTip(0, InverseWarning(bench_).empty() ? QString() : QString::fromUtf8(InverseWarningTip));

    // The caret's cell, and the selection's rows and columns, from the first
    // selected field to the last.
    QString caret;
    if (caretCell) {
        caret = CellWords(*caretCell);
        if (memo_.HasSelection()) {
            vcl::MemoPosition first = memo_.Anchor(), last = memo_.Caret();
            if (last < first)
                std::swap(first, last);
            // The last selected character is the one before the end.
            if (last.column > 0)
                --last.column;
            else if (last.line > first.line)
                last = {last.line - 1, memo_.Content().LineLength(last.line - 1)};
            const auto fieldOf = [this](vcl::MemoPosition p) {
                return FieldAt(LineText(memo_, p.line), p.column, listedFieldWidth_, bench_.ImageWidth).value_or(0);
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
    if (listedBase_ && memo_.Content().CharacterCount() > 0) {
        const auto name = [](Base b) {
            return b == Base::Decimal ? QStringLiteral("decimal") : QStringLiteral("hexadecimal");
        };
        base = name(*listedBase_);
        if (nextBase_() != *listedBase_)
            base += QStringLiteral("; next: %1").arg(name(nextBase_()));
    }
    bar->SetPanelText(2, base);

    // A picture in colour: how its pixels became the gray levels listed.
    const QString notice = QString::fromStdString(ColourNotice(bench_));
    bar->SetPanelText(3, notice);
    bar->SetPanelToolTip(3, notice.isEmpty() ? QString() : QString::fromUtf8(ColourNoticeTip));
}

void Navigation::UpdateSourceStatus()
{
    TStatusBar* bar = source_ ? source_->StatusBar() : nullptr;
    if (!bar)
        return;
    QString readout;
    const QImage& picture = source_->Image1->Picture()->Image();
    if (sourcePointer_ && sourcePointer_->x() < picture.width() && sourcePointer_->y() < picture.height()) {
        readout = QStringLiteral("%1: gray %2")
                      .arg(CellWords(*sourcePointer_))
                      .arg(GrayOfColour(vcl::PixelColour(picture, sourcePointer_->x(), sourcePointer_->y())));
    }
    bar->SetText(readout);
    bar->SetPanelText(1, source_->ScrollBox1->ZoomText());
}

void Navigation::UpdateResultStatus()
{
    TStatusBar* bar = result_ ? result_->StatusBar() : nullptr;
    if (!bar)
        return;
    // Only over the result as painted: the picture beyond it holds older pixels.
    QString readout;
    if (resultPointer_ && shown_ && result_->Image2->ShowsCell(*resultPointer_)) {
        readout = CellWords(*resultPointer_);
        if (shown_->painting.difference || shown_->painting.reconstruction) {
            // What was painted, not the planes as they may be since.
            readout += PaintedWords(*resultPointer_);
        } else if (const auto cell = ReadCell(bench_, resultPointer_->y(), resultPointer_->x())) {
            readout += QStringLiteral(": byte %1 · value %2").arg(cell->byte).arg(QString::fromStdString(cell->value));
            if (!cell->band.empty())
                readout += QStringLiteral(" · %1").arg(QString::fromStdString(cell->band));
            readout += OrthonormalWords(bench_, *resultPointer_);
            if (shown_->painting.forTheEye)
                readout += PaintedWords(*resultPointer_);
        }
    }
    bar->SetText(readout);
    bar->SetPanelText(1, result_->ScrollBox2->ZoomText());
    QString state;
    if (shown_ && shown_->generation != bench_.Generation) {
        state = QStringLiteral("not current: click show");
    } else {
        const Painting p = result_->Painting();
        if (p.difference)
            state = p.outlines ? QStringLiteral("difference picture, outlined") : QStringLiteral("difference picture");
        else if (p.reconstruction)
            state = p.outlines ? QStringLiteral("reconstruction, 8-bit, outlined") : QStringLiteral("reconstruction, 8-bit");
        else if (p.forTheEye)
            state = p.outlines ? QStringLiteral("bands for the eye, outlined") : QStringLiteral("bands for the eye");
        else if (p.outlines)
            state = QStringLiteral("stored bytes, outlined");
    }
    bar->SetPanelText(2, state);
}

QString Navigation::PaintedWords(QPoint cell) const
{
    // Numbers as the decimal listing prints working values: two decimals.
    const auto number = [](double v) { return QString::fromStdString(CoefDecimalText(float(v))); };
    // A detail band and the difference are painted around mid-gray by their
    // largest magnitude m: +m white, -m black.
    const auto aroundMidGray = [&number](double magnitude) {
        return magnitude > 0 ? QStringLiteral(" · ±%1 paints white/black").arg(number(magnitude))
                             : QStringLiteral(" · all mid-gray");
    };
    if (shown_ && shown_->painting.difference) {
        const std::size_t i = std::size_t(cell.y()) * std::size_t(shown_->width) + std::size_t(cell.x());
        if (cell.x() >= shown_->width || i >= painted_.errors.size())
            return {};
        return QStringLiteral(": error %1").arg(number(painted_.errors[i])) + aroundMidGray(painted_.differenceMagnitude);
    }
    if (shown_ && shown_->painting.reconstruction) {
        const std::size_t i = std::size_t(cell.y()) * std::size_t(shown_->width) + std::size_t(cell.x());
        if (cell.x() >= shown_->width || i >= painted_.reconstruction.size())
            return {};
        const float value = painted_.reconstruction[i];
        return QStringLiteral(": reconstruction %1 · 8-bit %2").arg(number(value)).arg(lab::EightBitLevel(value));
    }
    for (const BandScale& scale : painted_.scales) {
        const BandBlock& b = scale.block;
        if (cell.y() < b.top || cell.y() >= b.top + b.rows || cell.x() < b.left || cell.x() >= b.left + b.columns)
            continue;
        if (!scale.stretched)
            return aroundMidGray(scale.magnitude);
        // The means and the picture's blocks are stretched from their
        // smallest value, black, to their largest, white.
        return scale.hi > scale.lo ? QStringLiteral(" · %1..%2 paints black..white").arg(number(scale.lo), number(scale.hi))
                                   : QStringLiteral(" · all mid-gray");
    }
    return {};
}

} // namespace vantorel

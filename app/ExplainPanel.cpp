/*
 * Shows why one chosen cell holds its number and has the source viewer outline the pixels behind
 * it. Pointer moves, the lab table's selection and the memo's caret all end in Choose, which
 * stores the cell and calls Explain. Explain reads the workbench and the source picture afresh
 * each time and notes the workbench's generation and step count; Poll, run by a timer while the
 * panel is visible, compares these and the caret with what it saw last. Cells are kept as QPoint,
 * so x is the column and y the row, while Choose takes the row first.
 */
#include "app/ExplainPanel.h"

#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "app/lab/LabForm.h"
#include "lab/Explain.h"
#include "lab/ExplainText.h"
#include "picture/PictureFile.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRect>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

TExplainPanel::TExplainPanel(const vantorel::Workbench& bench, TForm1& main, TForm2& source, TShowPho& result,
                             TLabForm& lab)
    : QWidget(&main, Qt::Window), bench_(bench), main_(main), source_(source)
{
    setObjectName(QStringLiteral("ExplainPanel"));
    setWindowTitle(QStringLiteral("Explain"));
    resize(760, 640);
    heading_ = new QLabel(QStringLiteral("Choose a cell: the memo's caret, a viewer's pixel, or a band's row in the lab."),
                          this);
    heading_->setWordWrap(true);
    FollowPointer = new QCheckBox(QStringLiteral("Follow the pointer in the viewers"), this);
    FollowPointer->setObjectName(QStringLiteral("FollowPointer"));
    FollowPointer->setChecked(true);
    Words = new QPlainTextEdit(this);
    Words->setObjectName(QStringLiteral("ExplainText"));
    Words->setAccessibleName(QStringLiteral("Explanation"));
    Words->setReadOnly(true);
    Words->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Words->setLineWrapMode(QPlainTextEdit::NoWrap);
    Words->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(FollowPointer);
    layout->addWidget(Words, 1);

    // The viewers' pointer: what Navigation already hears, and then this.
    const auto follow = [this](TImage* image) {
        // The handler already set is copied first and called from the new one, so both hear the
        // pointer. This only works if the earlier handler is set before the panel is made: a later
        // plain assignment to OnPointerCell would cut the panel off.
        auto before = image->OnPointerCell;
        image->OnPointerCell = [this, before](std::optional<QPoint> cell) {
            if (before)
                before(cell);
            // A call that carries no cell leaves the last choice and its text standing.
            if (cell && FollowPointer->isChecked() && isVisible())
                Choose(cell->y(), cell->x());
        };
    };
    follow(source.Image1);
    follow(result.Image2);
    // A band's row in the lab's table: its first cell.
    connect(lab.Statistics, &QTableWidget::itemSelectionChanged, this, [this, &lab] {
        // currentRow() is -1 when no row is current. The table's rows and the statistics are
        // matched by index, so both must keep the same order; a block with top 0 and left 256
        // chooses row 0, column 256.
        const int row = lab.Statistics->currentRow();
        const auto& shown = lab.ShownStatistics();
        if (row >= 0 && std::size_t(row) < shown.size())
            Choose(shown[std::size_t(row)].block.top, shown[std::size_t(row)].block.left);
    });
    main.Memo1->AddContextAction(AddOpener(main));
    source.ScrollBox1->AddContextAction(AddOpener(source));
    result.ScrollBox2->AddContextAction(AddOpener(result));
    AddOpener(lab);

    timer_ = new QTimer(this);
    timer_->setInterval(150);
    connect(timer_, &QTimer::timeout, this, [this] { Poll(); });
}

QAction* TExplainPanel::AddOpener(QWidget& window)
{
    // A Qt shortcut works by default only while the window holding its action is active, so each
    // window gets an action of its own, and owns it.
    auto* a = new QAction(QStringLiteral("Explain this number…"), &window);
    a->setObjectName(QStringLiteral("ExplainCell"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    window.addAction(a);
    connect(a, &QAction::triggered, this, [this] { ShowInFront(); });
    return a;
}

void TExplainPanel::ShowInFront()
{
    show();
    raise();
    activateWindow();
    timer_->start();
    // A caret on a cell wins over the cell chosen before. Without one the old cell is explained
    // again, because the planes may have changed while the panel was hidden and the timer stopped.
    if (const std::optional<QPoint> caret = main_.Navigation().CaretCell())
        Choose(caret->y(), caret->x());
    else
        Explain();
}

void TExplainPanel::Choose(int row, int column)
{
    cell_ = QPoint(column, row);
    Explain();
}

QString TExplainPanel::Text() const
{
    return Words->toPlainText();
}

void TExplainPanel::Poll()
{
    if (!isVisible()) {
        timer_->stop();
        return;
    }
    const std::optional<QPoint> caret = main_.Navigation().CaretCell();
    // Only a caret that has moved chooses. If it rests on one cell while the pointer picks
    // another, the next tick finds caret_ unchanged and leaves the pointer's choice alone. A caret
    // that leaves the fields is noted, but the chosen cell stays.
    if (caret != caret_) {
        caret_ = caret;
        if (caret)
            return Choose(caret->y(), caret->x());
    }
    if (bench_.Generation != generation_ || bench_.History.size() != steps_)
        Explain();
}

void TExplainPanel::Explain()
{
    // Noted before anything can return or throw; otherwise a cell that is refused, or none chosen
    // yet, would look like a change to Poll at every tick.
    generation_ = bench_.Generation;
    steps_ = bench_.History.size();
    if (!cell_)
        return;
    QString text;
    std::optional<QRect> block;
    try {
        const vantorel::ColourRows pixels = vantorel::ColourRowsOf(source_.Image1->Picture()->Image());
        const vantorel::lab::Explanation explained = vantorel::lab::Explain(bench_, pixels, cell_->y(), cell_->x());
        text = QString::fromStdString(vantorel::lab::ExplainText(explained));
        if (!explained.source.Empty())
            block = QRect(explained.source.left, explained.source.top, explained.source.columns, explained.source.rows);
        heading_->setText(QStringLiteral("Row %1, column %2 of the plane, as it stands now.")
                              .arg(cell_->y())
                              .arg(cell_->x()));
    } catch (const vantorel::Refusal& e) {
        text = QString::fromStdString(e.what());
    } catch (const vantorel::Failure& e) {
        text = QString::fromStdString(e.what());
    }
    Words->setPlainText(text);
    // A refused cell, one that depends on no pixel, or a cell chosen while
    // the panel is hidden (a band's row in the lab) outlines nothing.
    source_.OutlineBlock(isVisible() ? block : std::nullopt);
}

void TExplainPanel::hideEvent(QHideEvent* e)
{
    // Closed or hidden, not minimized (a window minimized stays visible).
    if (!isVisible())
        source_.OutlineBlock(std::nullopt);
    QWidget::hideEvent(e);
}

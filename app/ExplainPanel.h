// The panel "Explain" (Ctrl+Shift+E in every window, and an entry in the
// memo's and both viewers' context menus): why the chosen cell holds its
// number, as lab/ExplainText.h words it, in text that can be selected and
// copied. The chosen cell is the last one chosen: the memo's caret (the
// field under it), the cell under the pointer in either viewer (unless
// "Follow the pointer" is off), or a band's row in the lab's table (its
// first cell). The text follows the workbench after every click.
//
// While the panel is shown, the source viewer outlines the block of source
// pixels the cell depends on (none for a cell that depends on none); hidden,
// it outlines nothing.
#pragma once

#include "workbench/Workbench.h"

#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <optional>

class QAction;
class QCheckBox;
class QHideEvent;
class QLabel;
class QPlainTextEdit;
class QTimer;
class TForm1;
class TForm2;
class TShowPho;
class TLabForm;

class TExplainPanel : public QWidget {
    Q_OBJECT
public:
    // A window of its own, owned by the main window.
    TExplainPanel(const vantorel::Workbench& bench, TForm1& main, TForm2& source, TShowPho& result, TLabForm& lab);

    // The cell explained now, as (column, row); nothing before one is chosen.
    std::optional<QPoint> Cell() const { return cell_; }
    // Chooses (row, column) and explains it.
    void Choose(int row, int column);
    // The text shown.
    QString Text() const;
    void ShowInFront();

    QPlainTextEdit* Words;
    QCheckBox* FollowPointer;

protected:
    void hideEvent(QHideEvent* e) override;

private:
    // Ctrl+Shift+E in `window`: the action, for its context menu too.
    QAction* AddOpener(QWidget& window);
    // Every tick while shown: the caret moved, or the planes changed.
    void Poll();
    void Explain();

    const vantorel::Workbench& bench_;
    TForm1& main_;
    TForm2& source_;
    QLabel* heading_;
    QTimer* timer_;
    std::optional<QPoint> cell_, caret_;
    std::uint64_t generation_ = 0;
    std::size_t steps_ = 0;
    bool explained_ = false;
};

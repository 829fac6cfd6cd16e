// "Go to" (Ctrl+G in the memo): asks for the row and the column of a cell.
#pragma once

#include <QDialog>
#include <QPoint>

#include <optional>

class QSpinBox;

// A small modal dialog with a row and a column, both counted from 0, each
// limited to the picture. Its object name is "GoToDialog", its boxes'
// "Row" and "Column".
class TGoToDialog : public QDialog {
    Q_OBJECT
public:
    TGoToDialog(QWidget* parent, int rows, int columns, QPoint current);
    QSpinBox* Row() const { return row_; }
    QSpinBox* Column() const { return column_; }
    // Runs the dialog: the cell (column, row) chosen, or nothing for Cancel.
    static std::optional<QPoint> Ask(QWidget* parent, int rows, int columns, QPoint current);

private:
    QSpinBox* row_;
    QSpinBox* column_;
};

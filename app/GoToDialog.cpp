/*
 * Asks for a cell in a modal dialog and returns it as a point. Ask builds the dialog, runs it and
 * reads the boxes only after OK; the ranges set by the constructor keep the answer inside the
 * picture.
 */
#include "app/GoToDialog.h"

#include "vcl/Dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

#include <algorithm>

TGoToDialog::TGoToDialog(QWidget* parent, int rows, int columns, QPoint current)
    : QDialog(parent), row_(new QSpinBox(this)), column_(new QSpinBox(this))
{
    setObjectName(QStringLiteral("GoToDialog"));
    setWindowTitle(QStringLiteral("Go to"));
    row_->setObjectName(QStringLiteral("Row"));
    column_->setObjectName(QStringLiteral("Column"));
    // The range goes before the value, because a spin box clamps to its current range, 0 to 99 by
    // default: 300 set first would become 99. With 512 rows the limit is 511; with none, max()
    // keeps it at 0 instead of -1.
    row_->setRange(0, std::max(rows - 1, 0));
    column_->setRange(0, std::max(columns - 1, 0));
    row_->setValue(current.y());
    column_->setValue(current.x());
    row_->setAccessibleName(QStringLiteral("Row"));
    column_->setAccessibleName(QStringLiteral("Column"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Row (from 0):"), row_);
    form->addRow(QStringLiteral("&Column (from 0):"), column_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // With the text selected, typing replaces the row at once.
    row_->selectAll();
    row_->setFocus();
}

std::optional<QPoint> TGoToDialog::Ask(QWidget* parent, int rows, int columns, QPoint current)
{
    TGoToDialog dialog(parent, rows, columns, current);
    // Asked inside the handler of Ctrl+G: the busy pointer is lifted while it waits.
    if (vcl::ExecModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return QPoint(dialog.column_->value(), dialog.row_->value());
}

#include "vcl/Memo.h"

#include <QFontDatabase>

#include <utility>

TMemo::TMemo(QWidget* parent) : vcl::MemoView(parent), lines_(this)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A fixed-pitch font keeps the columns of a table in line.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(12);
    setFont(f);
}

void TStrings::SetText(std::string text)
{
    memo_->SetText(std::move(text));
}

QString TStrings::Text() const
{
    return memo_->Content().Text();
}

// A text file shown in a memo, for the tests and benchmarks of the memo: the
// program itself only ever gives the memo the listing it has just written.
#pragma once

#include "sys/TextMemory.h"
#include "vcl/Memo.h"

#include <QFile>
#include <QString>

#include <stdexcept>
#include <string>

namespace testmemo {

// Replaces the memo's whole text with the file's bytes (lines end in LF or
// CR LF, UTF-8), read into memory taken as the program takes a listing's;
// throws std::runtime_error when the file cannot be read.
inline void LoadMemoFromFile(TMemo* memo, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    const qint64 size = file.size();
    std::string bytes;
    sys::ReserveText(bytes, std::size_t(size));
    bytes.resize(std::size_t(size));
    if (file.read(bytes.data(), size) != size)
        throw std::runtime_error("cannot read " + path.toStdString());
    memo->Lines()->SetText(std::move(bytes));
}

} // namespace testmemo

/*
 * Turns a viewer's picture into PNG or BMP bytes, writes them to a file, and ties saving and
 * copying to the viewer's keys and context menu. A save takes the held picture, runs the dialog,
 * repaints at a typed range if there is one, adds the scale strip if ticked, then encodes and
 * writes. The name's extension decides the format, and the dialog's filter decides when the
 * extension doesn't. The option widgets are made once per viewer and lent to the dialog, so the
 * tick and the range last from save to save. A missing picture or a bad range throws Refusal; a
 * picture that can't be encoded throws Failure.
 */
#include "app/PictureActions.h"

#include "base/Basics.h"
#include "output/AtomicFile.h"
#include "output/Render.h"

#include <QAction>
#include <QBoxLayout>
#include <QBuffer>
#include <cstring>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace vantorel {

namespace {

// The order matters: FilterIndex counts from 1, so 1 stands for PNG and 2 for BMP wherever it is
// set or read below.
const char* const SaveFilter = "PNG picture|*.png|BMP picture|*.bmp|";

// Expects Format_RGB32, since the rows are read as QRgb. Stops at the first pixel whose channels
// differ; a picture without pixels counts as gray.
bool AllGray(const QImage& rgb)
{
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (qRed(row[x]) != qGreen(row[x]) || qGreen(row[x]) != qBlue(row[x]))
                return false;
    }
    return true;
}

// What the user asked for, or says so.
QImage Held(const std::function<QImage()>& held)
{
    QImage picture = held();
    if (picture.isNull())
        throw Refusal("There is no picture here yet: click show first.");
    return picture;
}

// `name` in the current folder, or when a file has it, the first of
// "name-2.ext", "name-3.ext"... that none has: the dialog never proposes to
// replace a file.
QString FreeName(const QString& name)
{
    // completeBaseName keeps inner dots: when "a.b.png" is taken, the next try is "a.b-2.png". The
    // count ends at 999.
    const QFileInfo info(name);
    QString free = name;
    for (int i = 2; QFileInfo::exists(free) && i < 1000; ++i)
        free = QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(i).arg(info.suffix());
    return free;
}

} // namespace

std::optional<PictureFormat> FormatOfName(const QString& name)
{
    return PictureFormatOfName(name.toStdString());
}

QByteArray EncodePicture(const QImage& picture, PictureFormat format)
{
    // Whatever format comes in, AllGray and the copy loop below need rows of QRgb.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage written = rgb;
    if (AllGray(rgb)) {
        // The gray level of each pixel is its red (= green = blue).
        QImage gray(rgb.size(), format == PictureFormat::Bmp ? QImage::Format_Indexed8 : QImage::Format_Grayscale8);
        // Qt's BMP writer copies each 8-bit row with its padding to 4 bytes
        // as it is in memory, which QImage leaves unset (and fill() skips):
        // zeroed, two saves of one picture are the same bytes.
        std::memset(gray.bits(), 0, std::size_t(gray.sizeInBytes()));
        // Indexed8 pixels are only indexes into a table, so the levels stored below need a palette
        // to have a colour; Grayscale8 needs none.
        if (format == PictureFormat::Bmp)
            gray.setColorTable(vcl::GrayPalette());
        for (int y = 0; y < rgb.height(); ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            uchar* dst = gray.scanLine(y);
            for (int x = 0; x < rgb.width(); ++x)
                dst[x] = uchar(qRed(src[x]));
        }
        written = gray;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format == PictureFormat::Png ? "png" : "bmp");
    if (!writer.write(written))
        throw Failure("The picture cannot be encoded: " + writer.errorString().toStdString() + ".");
    return bytes;
}

// Encodes in memory first, so a picture that can't be encoded never touches the file. Only that
// failure is reworded here, because EncodePicture doesn't know the path; what WriteFileAtomically
// throws passes through unchanged.
void SavePicture(const QImage& picture, const std::string& path, PictureFormat format)
{
    QByteArray bytes;
    try {
        bytes = EncodePicture(picture, format);
    } catch (const Failure& e) {
        throw Failure("Cannot write \"" + path + "\": " + e.what());
    }
    WriteFileAtomically(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QImage WithScaleStrip(const QImage& picture, const QStringList& lines, bool ramp)
{
    QFont font;
    // In pixels, not points, so the text size doesn't follow the screen's DPI.
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    int textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const int margin = 6, rampHeight = ramp ? 14 : 0;
    const int width = std::max(picture.width(), textWidth + 2 * margin);
    // With a ramp, two lines and a text height of 16 this is 6 + 14 + 6 + 32 + 6 = 64 rows;
    // without the ramp, 6 + 32 + 6 = 44.
    const int stripHeight = margin + rampHeight + (ramp ? margin : 0) + int(lines.size()) * metrics.height() + margin;
    QImage out(width, picture.height() + stripHeight, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, picture);
    int y = picture.height() + margin;
    if (ramp) {
        // Gray 1 at the left (-R), 128 in the middle (0), 255 at the right (+R).
        const int span = width - 2 * margin;
        for (int x = 0; x < span; ++x) {
            // Adding half the divisor rounds to the nearest gray. For a span of 255, x = 0 gives 1
            // + 127/254 = 1, x = 127 gives 1 + 32385/254 = 128 and x = 254 gives 1 + 64643/254 =
            // 255. The max keeps a span of 1 from dividing by zero.
            const int gray = 1 + (254 * x + (span - 1) / 2) / std::max(1, span - 1);
            painter.fillRect(margin + x, y, 1, rampHeight, QColor(gray, gray, gray));
        }
        y += rampHeight + margin;
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Text drawn without antialiasing: black on white, so a gray picture
    // stays a gray file.
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    for (const QString& line : lines) {
        // drawText takes the baseline, so the ascent is added to put the top of the line at y.
        painter.drawText(margin, y + metrics.ascent(), line);
        y += metrics.height();
    }
    return out;
}

QImage DifferenceAtRange(const QImage& held, const std::vector<float>& errors, double range)
{
    QImage out = held.convertToFormat(QImage::Format_RGB32);
    const int width = out.width(), height = out.height();
    // With fewer errors than pixels, the picture goes back unpainted, only converted, instead of
    // reading past the end of the vector.
    if (errors.size() < std::size_t(width) * std::size_t(height))
        return out;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb c = row[x];
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c) || qRed(c) == 0)
                continue;
            // The index is worked out in size_t so that a large picture can't overflow int. In a
            // picture 4 wide, x = 3 and y = 2 read errors[11].
            const int gray = EyeGrayOfDetail(errors[std::size_t(y) * std::size_t(width) + std::size_t(x)], range);
            row[x] = qRgb(gray, gray, gray);
        }
    }
    return out;
}

namespace {

// The save dialog's options of a viewer, under the viewer until a dialog shows them.
void MakeOptions(TForm& viewer, PictureActions& actions)
{
    actions.options = new QWidget(&viewer);
    actions.options->setObjectName(QStringLiteral("SavePictureOptions"));
    actions.options->hide();
    auto* layout = new QHBoxLayout(actions.options);
    layout->setContentsMargins(0, 0, 0, 0);
    actions.strip = new QCheckBox(QStringLiteral("Add the scale under the picture"), actions.options);
    actions.strip->setObjectName(QStringLiteral("ScaleStrip"));
    auto* label = new QLabel(QStringLiteral("Range ±"), actions.options);
    actions.range = new QLineEdit(actions.options);
    actions.range->setObjectName(QStringLiteral("DifferenceRange"));
    actions.range->setAccessibleName(QStringLiteral("Range ±"));
    actions.range->setToolTip(QStringLiteral("Paint the difference picture from -R to +R, so that two of them compare "
                                             "by eye; empty: its own largest error"));
    label->setBuddy(actions.range);
    // The order counts: tick box 0, stretch 1, label 2, edit 3. AddPictureActions reaches the
    // label as item 2 to show or hide it together with the edit.
    layout->addWidget(actions.strip);
    layout->addStretch(1);
    layout->addWidget(label);
    layout->addWidget(actions.range);
}

// The range typed: none when empty; Refusal for what is not a positive number.
std::optional<double> RangeTyped(const QLineEdit& edit)
{
    const QString text = edit.text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double r = text.toDouble(&ok);
    // Written as !(r > 0) so that NaN is refused too, which r <= 0 would let through; isfinite
    // refuses infinity. "12.5" passes, while "0", "-3" and "abc" don't.
    if (!ok || !(r > 0) || !std::isfinite(r))
        throw Refusal("\"" + text.toStdString() + "\" is no range: type a number above 0, or nothing for the "
                      "difference picture's own largest error.");
    return r;
}

// The picture as the options make it; the held one itself with neither.
QImage AsSaved(QImage picture, const std::optional<PictureScale>& scale, const PictureActions& actions)
{
    if (!scale)
        return picture;
    // The edit is read only for a painting that can be repainted, so text left in the hidden field
    // can't stop the save of another painting.
    const std::optional<double> range = scale->atRange ? RangeTyped(*actions.range) : std::nullopt;
    if (range)
        picture = scale->atRange(*range);
    // The strip comes after the repaint, because atRange returns a whole new picture that would
    // lose it. The lines get the same range, so the text agrees with the grays.
    if (actions.strip->isChecked())
        picture = WithScaleStrip(picture, scale->lines(range), scale->ramp);
    return picture;
}

} // namespace

TSaveDialog* MakeSaveDialog(QWidget& owner)
{
    auto* dialog = new TSaveDialog(&owner);
    dialog->setObjectName(QStringLiteral("SavePictureDialog"));
    dialog->Filter = QString::fromLatin1(SaveFilter);
    dialog->Options = ofAddFilterExtension;
    return dialog;
}

void SaveThroughDialog(TSaveDialog& d, const QImage& picture, const QString& proposedName)
{
    d.FileName = FreeName(proposedName);
    // A proposed name with another extension, or none, starts on PNG, since an empty optional
    // never equals Bmp.
    d.FilterIndex = FormatOfName(d.FileName) == PictureFormat::Bmp ? 2 : 1;
    if (!d.Execute())
        return;
    // The dialog's final name ends in ".png" or ".bmp": a name with another
    // extension, or none, has the chosen filter's added.
    const std::optional<PictureFormat> format = FormatOfName(d.FileName);
    SavePicture(picture, QFile::encodeName(d.FileName).toStdString(),
                format.value_or(d.FilterIndex == 2 ? PictureFormat::Bmp : PictureFormat::Png));
}

PictureActions AddPictureActions(TForm& viewer, TScrollBox& box, std::function<QImage()> held,
                                 std::function<QString()> proposedName,
                                 std::function<std::optional<PictureScale>()> scale)
{
    PictureActions actions;
    MakeOptions(viewer, actions);
    actions.save = new QAction(QStringLiteral("Save picture as…"), &viewer);
    actions.copy = new QAction(QStringLiteral("Copy picture"), &viewer);
    actions.save->setObjectName(QStringLiteral("SavePicture"));
    actions.copy->setObjectName(QStringLiteral("CopyPicture"));
    actions.save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actions.copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    for (QAction* a : {actions.save, actions.copy}) {
        viewer.addAction(a);
        box.AddContextAction(a);
    }
    // One dialog serves all saves of this viewer, so its name, filter and extra options are set
    // afresh each time below.
    TSaveDialog* dialog = MakeSaveDialog(viewer);
    // The local struct ends with this function, so it is captured by value; its pointers hold as
    // long as the viewer, which owns the widgets. The viewer is also the connection's context, so
    // the connection ends with it.
    QObject::connect(actions.save, &QAction::triggered, &viewer, [held, proposedName, dialog, scale, actions, &viewer] {
        Application->Dispatch([&] {
            // Asked before the dialog opens, so that with nothing to save the refusal comes at
            // once and no name is asked for.
            const QImage picture = Held(held);
            const std::optional<PictureScale> scaled = scale ? scale() : std::nullopt;
            TSaveDialog& d = *dialog;
            d.FileName = FreeName(proposedName());
            d.FilterIndex = FormatOfName(d.FileName) == PictureFormat::Bmp ? 2 : 1;
            d.Extra = scaled ? actions.options : nullptr;
            // The range is the difference picture's alone.
            const bool ranged = scaled && scaled->atRange;
            actions.range->setVisible(ranged);
            actions.options->layout()->itemAt(2)->widget()->setVisible(ranged);
            const bool chosen = d.Execute();
            // Done before the early return, so that Cancel and Save alike bring the options back
            // under the viewer, ready for the next save.
            actions.options->setParent(&viewer);
            actions.options->hide();
            if (!chosen)
                return;
            // The dialog's final name ends in ".png" or ".bmp": a name with
            // another extension, or none, has the chosen filter's added.
            const std::optional<PictureFormat> format = FormatOfName(d.FileName);
            // AsSaved finishes before SavePicture begins, so a refused range leaves nothing
            // written.
            SavePicture(AsSaved(picture, scaled, actions), QFile::encodeName(d.FileName).toStdString(),
                        format.value_or(d.FilterIndex == 2 ? PictureFormat::Bmp : PictureFormat::Png));
        });
    });
    QObject::connect(actions.copy, &QAction::triggered, &viewer, [held] {
        // The clipboard gets the picture as held: the range and the strip belong to saving alone.
        Application->Dispatch([&] { QGuiApplication::clipboard()->setImage(Held(held)); });
    });
    return actions;
}

} // namespace vantorel

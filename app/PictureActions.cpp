#include "app/PictureActions.h"

#include "base/Basics.h"
#include "output/AtomicFile.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QKeySequence>

#include <string_view>
#include <utility>

namespace vantorel {

namespace {

const char* const SaveFilter = "PNG picture|*.png|BMP picture|*.bmp|";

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
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage written = rgb;
    if (AllGray(rgb)) {
        // The gray level of each pixel is its red (= green = blue).
        QImage gray(rgb.size(), format == PictureFormat::Bmp ? QImage::Format_Indexed8 : QImage::Format_Grayscale8);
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

PictureActions AddPictureActions(TForm& viewer, TScrollBox& box, std::function<QImage()> held,
                                 std::function<QString()> proposedName)
{
    PictureActions actions;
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
    auto* dialog = new TSaveDialog(&viewer);
    dialog->setObjectName(QStringLiteral("SavePictureDialog"));
    dialog->Filter = QString::fromLatin1(SaveFilter);
    dialog->Options = ofAddFilterExtension;
    QObject::connect(actions.save, &QAction::triggered, &viewer, [held, proposedName, dialog] {
        Application->Dispatch([&] {
            const QImage picture = Held(held);
            TSaveDialog& d = *dialog;
            d.FileName = FreeName(proposedName());
            d.FilterIndex = FormatOfName(d.FileName) == PictureFormat::Bmp ? 2 : 1;
            if (!d.Execute())
                return;
            // The dialog's final name ends in ".png" or ".bmp": a name with
            // another extension, or none, has the chosen filter's added.
            const std::optional<PictureFormat> format = FormatOfName(d.FileName);
            SavePicture(picture, QFile::encodeName(d.FileName).toStdString(),
                        format.value_or(d.FilterIndex == 2 ? PictureFormat::Bmp : PictureFormat::Png));
        });
    });
    QObject::connect(actions.copy, &QAction::triggered, &viewer, [held] {
        Application->Dispatch([&] { QGuiApplication::clipboard()->setImage(Held(held)); });
    });
    return actions;
}

} // namespace vantorel

// The lab's plots saved and copied: as PNG or SVG at a size asked for, and
// their numbers as CSV, each file through the atomic write of "1.txt".
// Part of TLabPlots (app/lab/LabPlots.h).
#include "app/lab/LabPlots.h"

#include "base/Basics.h"
#include "output/AtomicFile.h"
#include "vcl/Vcl.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <string_view>

namespace {

constexpr int kSaveWidth = 1200;


// The bytes "Save data as…" and "Save as…" write, as the new content of
// `path` in one step (the atomic write of "1.txt"): a failure leaves the
// file that was there as it was, and no other, and throws a Failure naming
// the file and the reason.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    vantorel::WriteFileAtomically(QFile::encodeName(path).toStdString(),
                                  std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// The save dialog of the lab's files: the chosen path, empty when cancelled.
QString AskSaveName(QWidget* owner, const QString& title, const QString& filter, const QString& suggested)
{
    TSaveDialog dialog(owner);
    dialog.Title = title;
    dialog.Filter = filter;
    dialog.FileName = suggested;
    return dialog.Execute() ? dialog.FileName : QString();
}

// Draws `view` on `device` at `size`: the plot as laid out on the screen,
// scaled up by a whole factor when `size` is a multiple of the view's (its
// legend and titles as seen there, sharper), otherwise laid out again at
// `size` itself.
void RenderPlot(QChartView* view, QPaintDevice& device, QSize size)
{
    const QSize old = view->size();
    const bool scaled = size.width() % old.width() == 0 && size.height() % old.height() == 0
                        && size.width() / old.width() == size.height() / old.height();
    if (!scaled)
        view->resize(size);
    {
        QPainter painter(&device);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSize source = scaled ? old : size;
        view->render(&painter, QRectF(QPointF(0, 0), size), QRect(QPoint(0, 0), source));
    }
    if (!scaled)
        view->resize(old);
}

} // namespace

QImage TLabPlots::PlotImage(QChartView* view, QSize size)
{
    if (size.isEmpty())
        size = view->size();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    RenderPlot(view, image, size);
    return image.convertToFormat(QImage::Format_RGB32);
}

QSize TLabPlots::DefaultSaveSize(QSize view)
{
    // The smallest whole multiple of the view at least 1200 pixels wide: a
    // page's width at 150 dpi, sharp in print.
    const int factor = std::max(1, (kSaveWidth + view.width() - 1) / std::max(1, view.width()));
    return view * factor;
}

void TLabPlots::SavePlot(QChartView* view, const QString& path, QSize size)
{
    if (size.isEmpty())
        size = view->size();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!PlotImage(view, size).save(&buffer, "PNG"))
            throw vantorel::Failure("Cannot make the PNG picture of the plot.");
        WriteFile(path, bytes);
        return;
    }
    if (suffix != QLatin1String("svg"))
        throw vantorel::Refusal(QStringLiteral("\"%1\" cannot be saved: a plot is saved as a PNG picture (.png) or an "
                                               "SVG drawing (.svg).")
                                    .arg(QFileInfo(path).fileName())
                                    .toStdString());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // QSvgGenerator writes text as <text> elements: the drawing's words
        // stay words a report can search and copy.
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(view->accessibleName());
        RenderPlot(view, svg, size);
    }
    WriteFile(path, bytes);
}

void TLabPlots::SaveAsClicked(QChartView* view, const QString& name)
{
    Application->Dispatch([this, view, name] {
        // The size is chosen in the save dialog: 1×, 2× or 3× the plot as
        // seen (more where that is needed to reach 1200 pixels).
        auto* sizes = new QComboBox;
        sizes->setObjectName(QStringLiteral("PlotSize"));
        sizes->setAccessibleName(QStringLiteral("Size"));
        const QSize seen = view->size(), wanted = DefaultSaveSize(seen);
        const int most = std::max(3, wanted.width() / std::max(1, seen.width()));
        for (int k = 1; k <= most; ++k)
            sizes->addItem(QStringLiteral("%1× the plot on the screen: %2 × %3 pixels").arg(k).arg(seen.width() * k).arg(seen.height() * k),
                           seen * k);
        sizes->setCurrentIndex(sizes->findData(wanted));
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(QStringLiteral("Si&ze:"), row);
        label->setBuddy(sizes);
        layout->addWidget(label);
        layout->addWidget(sizes, 1);
        TSaveDialog dialog(this);
        dialog.Title = QStringLiteral("Save the plot as");
        dialog.Filter = QStringLiteral("PNG picture|*.png|SVG drawing|*.svg|");
        dialog.FileName = name + QStringLiteral(".png");
        dialog.Extra = row;
        const bool chosen = dialog.Execute();
        const QSize size = sizes->currentData().toSize();
        delete row;
        if (chosen)
            SavePlot(view, dialog.FileName, size);
    });
}

void TLabPlots::SaveDataClicked(const std::string& text, const QString& name)
{
    Application->Dispatch([this, &text, name] {
        const QString path =
            AskSaveName(this, QStringLiteral("Save the data as"), QStringLiteral("CSV|*.csv|"), name + QStringLiteral(".csv"));
        if (!path.isEmpty())
            WriteFile(path, QByteArray::fromStdString(text));
    });
}

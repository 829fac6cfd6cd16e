// The wavelet lab's sheet: "Save the lab sheet as…" writes into one folder
// what a report takes of the plane as the lab shows it — the band
// statistics and the error (the CSV texts vantorel-batch's stats= and
// error= write), the histogram and the curve (PNG and SVG at the size
// "Save as…" proposes, and their CSV), the result viewer's three paintings
// (PNG, as its "Save picture as…" writes them) and README.md listing them
// with the picture, the levels and the rule. Each file is written in one
// step (the atomic write of "1.txt"); nothing of the planes, "1.txt" or the
// memo changes: the paintings are made from a copy of the workbench.
#include "app/lab/LabForm.h"

#include "app/lab/LabPlots.h"
#include "app/lab/LabWords.h"
#include "app/PictureActions.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "base/Basics.h"
#include "output/AtomicFile.h"
#include "picture/PictureFile.h"
#include "lab/CsvFiles.h"
#include "workbench/Operations.h"

#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <span>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// The opened picture, read again by the copy's "show"; nothing else of a
// source is asked for.
class PictureAside : public vantorel::SourcePicture {
public:
    explicit PictureAside(const QImage& picture) : picture_(picture) {}
    vantorel::ColourRows Pixels() const override { return vantorel::ColourRowsOf(picture_); }
    vantorel::ColourRows Load(const std::string&) override { throw vantorel::Failure("The lab sheet opens no picture."); }
    void Adopt() override {}

private:
    const QImage& picture_;
};

// A painting into a picture of its own, its pixels colour values (red in
// the low byte) as the viewers' canvases hold them: Format_RGBX8888.
class ImageTarget : public vantorel::RenderTarget {
public:
    std::uint32_t* Buffer(std::int32_t height, std::int32_t width, std::ptrdiff_t& stride) override
    {
        image = QImage(width, height, QImage::Format_RGBX8888);
        image.fill(Qt::black);
        stride = image.bytesPerLine() / 4;
        return reinterpret_cast<std::uint32_t*>(image.bits());
    }
    QImage image;
};

void WriteText(const QDir& folder, const QString& name, const std::string& text)
{
    vantorel::WriteFileAtomically(QFile::encodeName(folder.filePath(name)).toStdString(), text);
}

} // namespace

void TLabForm::SaveSheetClick(TObject*)
{
    vantorel::RequirePlanes(*bench_);
    if (!isVisible() || computing_ || LabPlots->CurveComputing() || shown_.empty())
        throw vantorel::Refusal("The lab's figures are being computed: save the lab sheet once they are shown.");
    TSaveDialog dialog(this);
    dialog.setObjectName(QStringLiteral("LabSheetDialog"));
    dialog.Title = QStringLiteral("Save the lab sheet as (a folder)");
    dialog.FileName = QFileInfo(openedName_).completeBaseName() + QStringLiteral("-lab-sheet");
    if (!dialog.Execute())
        return;
    SaveSheet(dialog.FileName);
}

QStringList TLabForm::SaveSheet(const QString& folderPath)
{
    const QDir folder(folderPath);
    if (!QDir().mkpath(folderPath))
        throw vantorel::Failure("Cannot make the folder \"" + QFile::encodeName(folderPath).toStdString()
                                + "\" for the lab sheet.");
    // Each entry: the file, and what it holds, for README.md.
    QList<std::pair<QString, QString>> files;
    const auto add = [&files](const QString& name, const QString& what) { files.append({name, what}); };

    WriteText(folder, QStringLiteral("stats.csv"), vantorel::StatisticsCsv(shown_));
    add(QStringLiteral("stats.csv"), QStringLiteral("the band statistics (listed values; energies weighted as the "
                                                    "orthonormal transform's), as vantorel-batch's stats= writes them"));
    if (shownError_ && shownEightBitError_) {
        // As error= writes it: the exact error and the 8-bit picture's after
        // it, both from the figures shown.
        WriteText(folder, QStringLiteral("error.csv"), vantorel::ErrorCsv(*shownError_, *shownEightBitError_));
        add(QStringLiteral("error.csv"), QStringLiteral("the error of the reconstruction against %1, as error= writes it")
                                             .arg(ReferenceName()));
    }
    for (const auto& [view, name, data] :
         {std::tuple{LabPlots->HistogramView, QStringLiteral("histogram"), LabPlots->HistogramData()},
          std::tuple{LabPlots->CurveView, QStringLiteral("curve"), LabPlots->CurveData()}}) {
        if (name == QLatin1String("histogram") ? !LabPlots->ShownHistogram() : LabPlots->ShownCurve().empty())
            continue;
        const QSize size = TLabPlots::DefaultSaveSize(view->size());
        for (const QString& extension : {QStringLiteral("png"), QStringLiteral("svg")})
            TLabPlots::SavePlot(view, folder.filePath(name + QLatin1Char('.') + extension), size);
        WriteText(folder, name + QStringLiteral(".csv"), data);
        add(name + QStringLiteral(".png"),
            QStringLiteral("%1, %2 × %3 pixels").arg(view->accessibleName()).arg(size.width()).arg(size.height()));
        add(name + QStringLiteral(".svg"), QStringLiteral("the same as a drawing, its words as text"));
        add(name + QStringLiteral(".csv"), QStringLiteral("its numbers, as vantorel-batch's %1= writes them").arg(name));
    }
    SaveSheetPaintings(folder, add);
    WriteText(folder, QStringLiteral("README.md"), SheetText(files).toStdString());
    QStringList names{QStringLiteral("README.md")};
    for (const auto& f : files)
        names << f.first;
    return names;
}

void TLabForm::SaveSheetPaintings(const QDir& folder, const std::function<void(const QString&, const QString&)>& add)
{
    // The three paintings of the result viewer, with its outlines as chosen,
    // from a copy: the workbench is left as it is.
    const bool outlines = ShowPho && ShowPho->Painting().outlines;
    const QImage& picture = source_->Image1->Picture()->Image();
    std::shared_ptr<const std::vector<std::uint8_t>> reference = ReferenceGrays();
    struct Kind {
        vantorel::Painting painting;
        QString name, what;
    };
    for (const Kind& k : {Kind{{.forTheEye = false, .outlines = outlines, .difference = false}, QStringLiteral("show.png"),
                               QStringLiteral("the stored bytes")},
                          Kind{{.forTheEye = true, .outlines = outlines, .difference = false}, QStringLiteral("bands.png"),
                               QStringLiteral("the bands for the eye")},
                          Kind{{.forTheEye = false, .outlines = outlines, .difference = true}, QStringLiteral("diff.png"),
                               QStringLiteral("the difference picture against %1, ±its largest error").arg(ReferenceName())}}) {
        if (k.painting.difference && !reference)
            continue;
        vantorel::Workbench copy = *bench_;
        PictureAside source(picture);
        ImageTarget target;
        vantorel::ShowStep(copy, source, target, k.painting,
                           reference ? std::span<const std::uint8_t>(*reference) : std::span<const std::uint8_t>());
        vantorel::SavePicture(target.image, QFile::encodeName(folder.filePath(k.name)).toStdString(),
                              vantorel::PictureFormat::Png);
        add(k.name, QStringLiteral("the result viewer's painting of %1").arg(k.what));
    }
}

QString TLabForm::SheetText(const QList<std::pair<QString, QString>>& files) const
{
    const std::size_t levels = bench_->Stack.levels.size();
    const std::optional<vantorel::Threshold> rule = RuleOfThisPlane();
    QString text = QStringLiteral("# Lab sheet of %1\n\n").arg(openedName_);
    text += QStringLiteral("- Picture: %1, %2 × %3 pixels\n").arg(openedName_).arg(bench_->ImageWidth).arg(bench_->ImageHeight);
    text += QStringLiteral("- Levels: %1\n").arg(levels);
    text += QStringLiteral("- Rule: %1\n").arg(rule ? vantorel::RuleText(*rule) + QLatin1Char(' ') + vantorel::ScaleWords(rule->scale)
                                                    : QStringLiteral("none applied to this plane"));
    if (!countsText_.isEmpty() && countsGeneration_ == bench_->Generation)
        text += QStringLiteral("- What it did: %1\n").arg(countsText_);
    text += QStringLiteral("- Reference: %1\n\n## Files\n\n").arg(ReferenceName());
    for (const auto& [name, what] : files)
        text += QStringLiteral("- [%1](%1): %2\n").arg(name, what);
    text += QLatin1Char('\n');
    for (const auto& [name, what] : files)
        if (name.endsWith(QLatin1String(".png")))
            text += QStringLiteral("![%1](%2)\n\n").arg(what.section(QLatin1Char(','), 0, 0), name);
    return text;
}

// The wavelet lab's reference: the opened picture, or another BMP of its
// size chosen with "Reference…", whose gray levels the error, the curve and
// the result viewer's difference picture are measured against.
#include "app/lab/LabForm.h"

#include "app/SourceViewer.h"
#include "base/Basics.h"
#include "picture/PictureFile.h"
#include "workbench/FileNames.h"

#include <QSignalBlocker>
#include <QTableWidget>

#include <memory>
#include <utility>

void TLabForm::NoteOpenedPicture()
{
    const QImage& picture = source_->Image1->Picture()->Image();
    if (picture.cacheKey() == openedKey_)
        return;
    openedKey_ = picture.cacheKey();
    openedGrays_.reset();
    // The source picture changes only when a picture is opened, and the
    // path chosen for it is then the last one.
    openedName_ = vantorel::ShownName(vantorel::OpenNameOf(bench_->ImagePath));
    ForgetEarlierPicture();
    referenceNote_.clear();
    if (chosen_ && (chosen_->width != picture.width() || chosen_->height != picture.height())) {
        referenceNote_ = QStringLiteral("The reference went back to the opened picture: \"%1\" is %2 × %3, the "
                                        "new picture %4 × %5.")
                             .arg(chosen_->name)
                             .arg(chosen_->width)
                             .arg(chosen_->height)
                             .arg(picture.width())
                             .arg(picture.height());
        chosen_.reset();
        OpenedPicture->setEnabled(false);
    }
    ++referenceVersion_;
}

void TLabForm::ForgetEarlierPicture()
{
    // The rows and the counts were of the picture before: its band chosen
    // for the histogram and what its last threshold or drop did are no
    // news of this one.
    histogramBand_.clear();
    chosenNames_.clear();
    {
        const QSignalBlocker quiet(Statistics);
        Statistics->clearSelection();
    }
    countsText_.clear();
    Counts->setText(QStringLiteral("No threshold or drop yet."));
    Counts->setEnabled(true);
    appliedRule_.reset();
}

std::shared_ptr<const std::vector<std::uint8_t>> TLabForm::ReferenceGrays()
{
    return chosen_ ? chosen_->grays : OpenedGrays();
}

std::shared_ptr<const std::vector<std::uint8_t>> TLabForm::OpenedGrays()
{
    if (!openedGrays_) {
        const QImage& picture = source_->Image1->Picture()->Image();
        if (picture.width() != bench_->ImageWidth || picture.height() != bench_->ImageHeight)
            return nullptr;
        openedGrays_ = std::make_shared<const std::vector<std::uint8_t>>(
            vantorel::GrayLevelsOf(vantorel::ColourRowsOf(picture)));
    }
    return openedGrays_;
}

std::shared_ptr<const std::vector<std::uint8_t>> TLabForm::CurrentReference()
{
    if (!bench_)
        return nullptr;
    // A picture opened since the last click ended is the reference already.
    NoteOpenedPicture();
    return ReferenceGrays();
}

QString TLabForm::ReferenceName() const
{
    return chosen_ ? QStringLiteral("\"%1\"").arg(chosen_->name)
                   : QStringLiteral("the opened picture \"%1\"").arg(openedName_);
}

void TLabForm::ReferenceClick(TObject*)
{
    vantorel::RequirePlanes(*bench_);
    ReferenceDialog->Filter = QStringLiteral("BMP|*.bmp|");
    if (!ReferenceDialog->Execute())
        return;
    UseReference(ReferenceDialog->FileName());
}

void TLabForm::UseReference(const std::string& path)
{
    const QString name = vantorel::ShownName(vantorel::OpenNameOf(path));
    const QString stays = QStringLiteral(" The reference stays %1.").arg(ReferenceName());
    const QString staysAfterReason = QStringLiteral("; the reference stays %1.").arg(ReferenceName());
    if (!vantorel::HasBmpExtension(vantorel::OpenNameOf(path)))
        throw vantorel::Refusal(
            QStringLiteral("\"%1\" cannot be the reference: only BMP pictures (.bmp) can be.").arg(name).toStdString()
            + stays.toStdString());
    vantorel::PictureLevels picture;
    try {
        picture = vantorel::LoadPictureLevels(path);
    } catch (const vantorel::Failure& e) {
        // Reported as an open's failure is ("Cannot load ...: <reason>").
        std::string text = e.what();
        if (text.ends_with('.'))
            text.pop_back();
        throw vantorel::Failure(text + staysAfterReason.toStdString());
    }
    if (picture.width != bench_->ImageWidth || picture.height != bench_->ImageHeight)
        throw vantorel::Refusal(QStringLiteral("\"%1\" cannot be the reference: it is %2 × %3, and the opened picture "
                                               "is %4 × %5; a reference must be the same size.")
                                    .arg(name)
                                    .arg(picture.width)
                                    .arg(picture.height)
                                    .arg(bench_->ImageWidth)
                                    .arg(bench_->ImageHeight)
                                    .toStdString()
                                + stays.toStdString());
    auto grays = std::make_shared<const std::vector<std::uint8_t>>(
        vantorel::GrayLevelsOf(vantorel::ColourRowsOf(picture)));
    chosen_ = ChosenReference{path, name, picture.width, picture.height, std::move(grays)};
    referenceNote_.clear();
    ++referenceVersion_;
    OpenedPicture->setEnabled(true);
    FollowWorkbench();
}

void TLabForm::OpenedPictureClick(TObject*)
{
    if (!chosen_)
        return;
    chosen_.reset();
    referenceNote_.clear();
    ++referenceVersion_;
    OpenedPicture->setEnabled(false);
    FollowWorkbench();
}

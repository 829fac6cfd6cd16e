/*
 * Builds the result window and keeps the user's choice of painting in checkable actions, which are
 * the only record of it. A click or a key triggers an action, PaintingChosen restores the rule
 * that one painting is chosen, and OnPaintingChanged tells the owner; SetPainting takes the same
 * path from code. Nothing is painted here: the window only reads Image2 back for saving and
 * copying. What the held picture's grays mean comes through PaintedBy, which the owner sets, and
 * HeldScale turns it into the text and the repaint that a save offers.
 */
#include "app/ResultViewer.h"

#include "app/PictureActions.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>

#include <algorithm>
#include <cmath>

// The constructor doesn't store the form here; whoever creates it has to.
TShowPho* ShowPho = nullptr;

namespace {

// The constructor finds the controls by these names, so a name changed here must change there too.
const TFormSpec ShowPhoLayout{
    453, 119, 512, 540, "處理後", TSysColor::BtnFace,
    {
        // name         class                     parent        left top width height caption  tab font flags
        {"Panel2", TControlClass::Panel, nullptr, 0, 0, 504, 513, "Panel2", -1, {}, alClient},
        {"ScrollBox2", TControlClass::ScrollBox, "Panel2", 0, 0, 504, 513, nullptr, -1, {}, alClient},
        {"Image2", TControlClass::Image, "ScrollBox2", 0, 0, 1024, 1024, nullptr, -1, {}, 0},
    }};

} // namespace

TShowPho::TShowPho() : TForm(ShowPhoLayout)
{
    Panel2 = FindComponent<TPanel>("Panel2");
    ScrollBox2 = FindComponent<TScrollBox>("ScrollBox2");
    Image2 = FindComponent<TImage>("Image2");
    AddStatusBar();

    // The paintings: one of four, with Ctrl+B, Ctrl+D and Ctrl+R going from
    // the stored bytes to theirs and back; the outlines on or off. The keys
    // work wherever the window has the focus.
    StoredBytesAction = new QAction(QStringLiteral("Stored bytes"), this);
    ForTheEyeAction = new QAction(QStringLiteral("Bands for the eye"), this);
    DifferenceAction = new QAction(QStringLiteral("Difference picture"), this);
    ReconstructionAction = new QAction(QStringLiteral("Reconstruction"), this);
    ReconstructionAction->setToolTip(QStringLiteral(
        "The picture that undoing every level gives, rounded and clipped to 0..255: what a saved 8-bit picture holds"));
    OutlinesAction = new QAction(QStringLiteral("Band outlines"), this);
    StoredBytesAction->setObjectName(QStringLiteral("StoredBytes"));
    ForTheEyeAction->setObjectName(QStringLiteral("BandsForTheEye"));
    DifferenceAction->setObjectName(QStringLiteral("DifferencePicture"));
    ReconstructionAction->setObjectName(QStringLiteral("Reconstruction"));
    OutlinesAction->setObjectName(QStringLiteral("BandOutlines"));
    auto* paintings = new QActionGroup(this);
    // Optional, so that Ctrl+B on the checked "Bands for the eye" can uncheck it.
    paintings->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* a : {StoredBytesAction, ForTheEyeAction, DifferenceAction, ReconstructionAction, OutlinesAction}) {
        a->setCheckable(true);
        addAction(a);
        ScrollBox2->AddContextAction(a);
    }
    // The outlines stay out of the group, because they combine with whichever painting is chosen.
    paintings->addAction(StoredBytesAction);
    paintings->addAction(ForTheEyeAction);
    paintings->addAction(DifferenceAction);
    paintings->addAction(ReconstructionAction);
    StoredBytesAction->setChecked(true);
    ForTheEyeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    DifferenceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    ReconstructionAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    OutlinesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // Connected to triggered, which setChecked doesn't emit, so the setChecked calls in
    // SetPainting and PaintingChosen can't call PaintingChosen again.
    for (QAction* a : {StoredBytesAction, ForTheEyeAction, DifferenceAction, ReconstructionAction, OutlinesAction})
        connect(a, &QAction::triggered, this, [this] { PaintingChosen(); });
    // Named after vantorel-batch's operation that writes the same picture.
    const auto proposedName = [this] {
        const vantorel::Painting p = Painting();
        return p.difference       ? QStringLiteral("diff.png")
               : p.reconstruction ? QStringLiteral("recon.png")
               : p.forTheEye      ? QStringLiteral("bands.png")
                                  : QStringLiteral("show.png");
    };
    // The three functions are called at each save or copy, not now, so they answer for the picture
    // and the choice of that moment.
    const vantorel::PictureActions pictures = vantorel::AddPictureActions(
        *this, *ScrollBox2, [this] { return HeldPicture(); }, proposedName, [this] { return HeldScale(); });
    SaveOptions = pictures;
    SavePictureAction = pictures.save;
    CopyPictureAction = pictures.copy;
    // Its name says what it is; its description, the size shown.
    Image2->setAccessibleName(QStringLiteral("Result picture"));
    DescribePicture();
}

// With all but the outlines false, the choice is the stored bytes; they have no field of their
// own.
vantorel::Painting TShowPho::Painting() const
{
    return {.forTheEye = ForTheEyeAction->isChecked(),
            .outlines = OutlinesAction->isChecked(),
            .difference = DifferenceAction->isChecked(),
            .reconstruction = ReconstructionAction->isChecked()};
}

// At most one painting survives, the difference before the reconstruction before the bands: with
// forTheEye and difference both set, only the difference is checked. PaintingChosen is called by
// hand because setChecked doesn't trigger the actions, and it checks the stored bytes when none of
// the three is left.
void TShowPho::SetPainting(vantorel::Painting painting)
{
    DifferenceAction->setChecked(painting.difference);
    ReconstructionAction->setChecked(painting.reconstruction && !painting.difference);
    ForTheEyeAction->setChecked(painting.forTheEye && !painting.difference && !painting.reconstruction);
    OutlinesAction->setChecked(painting.outlines);
    PaintingChosen();
}

QImage TShowPho::HeldPicture() const
{
    // The canvas may reach past the result (an earlier, larger one).
    const QImage& canvas = Image2->Picture()->Image();
    if (Image2->Picture()->Empty() || canvas.isNull())
        return {};
    // After a 1024 × 1024 result, a 512 × 512 one gives the top left 512 × 512 of the canvas. The
    // minimum keeps the copy within the canvas, as QImage::copy would fill the rest with blank
    // pixels. The copy is deep, so later painting doesn't change it.
    return canvas.copy(0, 0, std::min(Image2->UnzoomedWidth(), canvas.width()),
                       std::min(Image2->UnzoomedHeight(), canvas.height()));
}

namespace {

// A number of the scale: four significant digits, the minus sign a minus.
QString ScaleNumber(double v, bool plus = false)
{
    // The sign is put on by hand, so the digits come from the absolute value: -12.345678 gives
    // "−12.35", and 8 with plus gives "+8". Zero gets no sign, not even as -0.0.
    QString text = QString::number(std::fabs(v), 'g', 4);
    if (v < 0)
        return QStringLiteral("−") + text;
    return plus && v > 0 ? QStringLiteral("+") + text : text;
}

} // namespace

// Goes by what painted the held picture, not by the actions now checked. Without PaintedBy,
// without figures, or for a painting other than the difference and the bands, there is no scale
// and the save offers no options.
std::optional<vantorel::PictureScale> TShowPho::HeldScale() const
{
    const std::optional<HeldPainting> held = PaintedBy ? PaintedBy() : std::nullopt;
    if (!held || !held->figures)
        return std::nullopt;
    vantorel::PictureScale scale;
    if (held->painting.difference) {
        const vantorel::ShownPainting* figures = held->figures;
        scale.ramp = true;
        // The picture's own magnitude is copied into the function and used when no range is typed:
        // 12.5 gives "−12.5 … 0 … +12.5", while a typed 8 gives "−8 … 0 … +8".
        scale.lines = [own = figures->differenceMagnitude](std::optional<double> range) {
            const double r = range.value_or(own);
            return QStringList{QStringLiteral("%1 … 0 … %2").arg(ScaleNumber(-r), ScaleNumber(r, true)),
                               QStringLiteral("Difference picture: reconstruction − reference, in gray levels")};
        };
        // The errors are read through the pointer when a range is applied, so the figures must
        // outlive the scale returned here.
        scale.atRange = [this, figures](double range) {
            return vantorel::DifferenceAtRange(HeldPicture(), figures->errors, range);
        };
        return scale;
    }
    if (!held->painting.forTheEye)
        return std::nullopt;
    // The scales are copied, so these lines don't depend on the figures later. The range is
    // ignored, because atRange stays unset; ramp stays false, since one ramp couldn't show both of
    // the gray mappings named below.
    scale.lines = [scales = held->figures->scales](std::optional<double>) {
        QStringList lines{QStringLiteral("Bands for the eye, listed values: a detail band's −m … 0 … +m as gray "
                                         "1 … 128 … 255; the means' lowest … highest as 0 … 255")};
        for (const vantorel::BandScale& s : scales) {
            const QString name = QString::fromStdString(vantorel::BandName(s.block.band));
            // A stretched band has two ends of its own, say "LL: 3 … 250"; the others are
            // symmetric around 0 and need only the magnitude.
            lines << (s.stretched ? QStringLiteral("%1: %2 … %3").arg(name, ScaleNumber(s.lo), ScaleNumber(s.hi))
                                  : QStringLiteral("%1: %2 … 0 … %3")
                                        .arg(name, ScaleNumber(-s.magnitude), ScaleNumber(s.magnitude, true)));
        }
        return lines;
    };
    return scale;
}

// Unchecking the current painting, as Ctrl+B does on the checked bands, leaves the group empty,
// and this falls back to the stored bytes. It also runs for the outlines, so the owner hears of
// those too.
void TShowPho::PaintingChosen()
{
    // One of the four paintings is always chosen.
    StoredBytesAction->setChecked(!ForTheEyeAction->isChecked() && !DifferenceAction->isChecked()
                                  && !ReconstructionAction->isChecked());
    if (OnPaintingChanged)
        OnPaintingChanged();
}

// The text is fixed when this runs and doesn't follow the image, hence the call after each new
// picture.
void TShowPho::DescribePicture()
{
    Image2->SetDescription(Image2->Picture()->Empty()
                               ? QStringLiteral("Result picture, nothing shown yet")
                               : QStringLiteral("Result picture, %1 × %2").arg(Image2->UnzoomedWidth()).arg(Image2->UnzoomedHeight()));
}

TShowPho::~TShowPho() = default;

#include "app/Show.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>

TShowPho* ShowPho = nullptr;

namespace {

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

    // The paintings: one of two, with Ctrl+B going from either to the other;
    // the outlines on or off. The keys work wherever the window has the focus.
    StoredBytesAction = new QAction(QStringLiteral("Stored bytes"), this);
    ForTheEyeAction = new QAction(QStringLiteral("Bands for the eye"), this);
    OutlinesAction = new QAction(QStringLiteral("Band outlines"), this);
    StoredBytesAction->setObjectName(QStringLiteral("StoredBytes"));
    ForTheEyeAction->setObjectName(QStringLiteral("BandsForTheEye"));
    OutlinesAction->setObjectName(QStringLiteral("BandOutlines"));
    auto* paintings = new QActionGroup(this);
    // Optional, so that Ctrl+B on the checked "Bands for the eye" can uncheck it.
    paintings->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* a : {StoredBytesAction, ForTheEyeAction, OutlinesAction}) {
        a->setCheckable(true);
        addAction(a);
        ScrollBox2->AddContextAction(a);
    }
    paintings->addAction(StoredBytesAction);
    paintings->addAction(ForTheEyeAction);
    StoredBytesAction->setChecked(true);
    ForTheEyeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    OutlinesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    for (QAction* a : {StoredBytesAction, ForTheEyeAction, OutlinesAction})
        connect(a, &QAction::triggered, this, [this] { PaintingChosen(); });
    DescribePicture();
}

vantorel::Painting TShowPho::Painting() const
{
    return {.forTheEye = ForTheEyeAction->isChecked(), .outlines = OutlinesAction->isChecked()};
}

void TShowPho::SetPainting(vantorel::Painting painting)
{
    ForTheEyeAction->setChecked(painting.forTheEye);
    OutlinesAction->setChecked(painting.outlines);
    PaintingChosen();
}

void TShowPho::PaintingChosen()
{
    // One of the two paintings is always chosen.
    StoredBytesAction->setChecked(!ForTheEyeAction->isChecked());
    if (OnPaintingChanged)
        OnPaintingChanged();
}

void TShowPho::DescribePicture()
{
    Image2->SetDescription(Image2->Picture()->Empty()
                               ? QStringLiteral("Result picture, nothing shown yet")
                               : QStringLiteral("Result picture, %1 × %2").arg(Image2->UnzoomedWidth()).arg(Image2->UnzoomedHeight()));
}

TShowPho::~TShowPho() = default;

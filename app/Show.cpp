#include "app/Show.h"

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
    DescribePicture();
}

void TShowPho::DescribePicture()
{
    Image2->SetDescription(Image2->Picture()->Empty()
                               ? QStringLiteral("Result picture, nothing shown yet")
                               : QStringLiteral("Result picture, %1 × %2").arg(Image2->Width()).arg(Image2->Height()));
}

TShowPho::~TShowPho() = default;

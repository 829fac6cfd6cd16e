#include "app/SourceViewer.h"

#include "app/PictureActions.h"

TForm2* Form2 = nullptr;

namespace {

const TFormSpec Form2Layout{
    -2, 135, 521, 540, "處理前", TSysColor::Background,
    {
        // name         class                     parent        left top width height caption tab font flags
        {"ScrollBox1", TControlClass::ScrollBox, nullptr, 0, 0, 513, 513, nullptr, -1, {}, alClient},
        {"Image1", TControlClass::Image, "ScrollBox1", 0, 0, 513, 513, nullptr, -1, {}, alClient},
    }};

} // namespace

QImage DesignTimePicture()
{
    QImage img(512, 512, QImage::Format_Indexed8);
    img.setColorTable(vcl::GrayPalette());
    // A diagonal ramp: dark at the top left, light at the bottom right.
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            img.scanLine(y)[x] = uchar((x + y) / 4);
    return img;
}

TForm2::TForm2() : TForm(Form2Layout)
{
    ScrollBox1 = FindComponent<TScrollBox>("ScrollBox1");
    Image1 = FindComponent<TImage>("Image1");
    // The cell under the pointer and the zoom (app/Navigation.h).
    AddStatusBar();
    Image1->Picture()->Assign(DesignTimePicture());
    Image1->PictureChanged();
    // Its name says what it is; its description, the size shown.
    Image1->setAccessibleName(QStringLiteral("Source picture"));
    DescribePicture();
    const vantorel::PictureActions pictures = vantorel::AddPictureActions(
        *this, *ScrollBox1, [this] { return Image1->Picture()->Image(); }, [] { return QStringLiteral("source.png"); });
    SavePictureAction = pictures.save;
    CopyPictureAction = pictures.copy;
}

void TForm2::DescribePicture()
{
    QString words =
        QStringLiteral("Source picture, %1 × %2").arg(Image1->Picture()->Width()).arg(Image1->Picture()->Height());
    if (const std::optional<QRect> block = Image1->OutlinedBlock())
        words += QStringLiteral("; outlined: rows %1 to %2, columns %3 to %4")
                     .arg(block->top())
                     .arg(block->bottom())
                     .arg(block->left())
                     .arg(block->right());
    Image1->SetDescription(words);
}

void TForm2::OutlineBlock(std::optional<QRect> pixels)
{
    if (pixels == Image1->OutlinedBlock())
        return;
    Image1->SetOutlinedBlock(pixels);
    DescribePicture();
}

TForm2::~TForm2() = default;

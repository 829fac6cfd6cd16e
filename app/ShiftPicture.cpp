/*
 * Moves the shown picture by whole pixels, saves the result as a BMP and opens it, with the
 * unshifted picture as the lab's reference. Each of the three windows gets its own action, and all
 * lead through Ask to ShiftBy. What can be refused or fail in making the file comes before the
 * open picture and the reference are changed.
 */
#include "app/ShiftPicture.h"

#include "app/MainWindow.h"
#include "app/PictureActions.h"
#include "app/SourceViewer.h"
#include "app/lab/LabForm.h"
#include "lab/Shift.h"
#include "picture/PictureFile.h"
#include "sys/Paths.h"
#include "vcl/Dialogs.h"
#include "workbench/FileNames.h"

#include <QAction>
#include <QInputDialog>
#include <QKeySequence>

#include <filesystem>
#include <system_error>

// The main window owns this object; the source viewer and the lab are only referred to and must
// outlive its use.
TShiftPicture::TShiftPicture(TForm1& main, TForm2& source, TLabForm& lab)
    : QObject(&main), main_(main), source_(source), lab_(lab)
{
    AddAction(main);
    AddAction(lab);
    source.ScrollBox1->AddContextAction(AddAction(source));
}

QAction* TShiftPicture::AddAction(QWidget& window)
{
    auto* a = new QAction(QStringLiteral("Shift the picture…"), &window);
    a->setObjectName(QStringLiteral("ShiftPicture"));
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    window.addAction(a);
    connect(a, &QAction::triggered, this, [this] { Application->Dispatch([this] { Ask(); }); });
    return a;
}

void TShiftPicture::Ask()
{
    vantorel::RequirePlanes(Bench);
    // Checked first, so that no move is asked for without planes. The dialog goes over the lab
    // when that is visible.
    QWidget* over = lab_.isVisible() ? static_cast<QWidget*>(&lab_) : &main_;
    // Through ExecModal, as every dialog, so that it waits without the busy pointer.
    QInputDialog dialog(over);
    dialog.setWindowTitle(QStringLiteral("Shift the picture"));
    dialog.setLabelText(
        QStringLiteral("Move the picture by DX,DY pixels (right and down; negative: left and up),\n"
                       "then :wrap (what leaves one side comes back on the other) or :edge (the edge repeated):"));
    dialog.setTextValue(QStringLiteral("1,0:wrap"));
    if (vcl::ExecModal(dialog) == QDialog::Accepted)
        ShiftBy(vantorel::lab::Shift::Parse(dialog.textValue().toStdString()));
}

std::string TShiftPicture::ShiftBy(const vantorel::lab::Shift& shift)
{
    // Checked again, because ShiftBy can be called without Ask.
    vantorel::RequirePlanes(Bench);
    const QImage& picture = source_.Image1->Picture()->Image();
    const std::vector<std::uint8_t> moved = vantorel::lab::ShiftedLevels(vantorel::ColourRowsOf(picture), shift);
    QImage shifted(picture.width(), picture.height(), QImage::Format_Indexed8);
    shifted.setColorTable(vcl::GrayPalette());
    // Row by row, because QImage pads each row to 4 bytes: at width 5, row 2 starts at moved[10]
    // but at byte 16 of the image.
    for (int y = 0; y < shifted.height(); ++y)
        std::copy_n(moved.begin() + std::ptrdiff_t(y) * shifted.width(), shifted.width(), shifted.scanLine(y));
    // Beside the picture, in the folder its open made current, where "1.txt" goes too.
    const std::string shown = vantorel::OpenNameOf(Bench.ImagePath);
    // Drops the last four characters: "scene.bmp" moved by 1,0 with wrap becomes
    // "scene-shift-x1-y0-wrap.bmp". A name of four characters or fewer is kept whole.
    const std::string stem = shown.size() > 4 ? shown.substr(0, shown.size() - 4) : shown;
    const std::string name = stem + "-shift-x" + std::to_string(shift.dx) + "-y" + std::to_string(shift.dy)
                             + (shift.edge == vantorel::lab::ShiftEdge::Wrap ? "-wrap" : "-edge") + ".bmp";
    // Copied now, because opening the shifted file below changes which picture is open.
    const std::string unshifted = Bench.ImagePath;
    // A file of that name may be the student's own: it is replaced only when asked.
    std::error_code none;
    // symlink_status doesn't follow links, so a link to nothing still counts as a file there. A
    // status that can't be read asks as well.
    if (std::filesystem::symlink_status(name, none).type() != std::filesystem::file_type::not_found
        && !vcl::AskYesNo(QStringLiteral("\"%1\" already exists.\nDo you want to replace it?")
                              .arg(QString::fromStdString(name))))
        return {};
    // A failed save throws here, before the memo, the open picture or the reference has changed.
    // The status and the lab are refreshed last, once both picture and reference are set.
    vantorel::SavePicture(shifted, name, vantorel::PictureFormat::Bmp);
    main_.Memo1->Clear();
    main_.OpenChosen(name);
    lab_.UseReference(unshifted);
    main_.Navigation().UpdateStatus();
    lab_.FollowWorkbench();
    return name;
}

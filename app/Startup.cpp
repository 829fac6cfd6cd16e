#include "app/Startup.h"

#include "app/ClickRunner.h"
#include "app/ExplainPanel.h"
#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/ShiftPicture.h"
#include "app/SourceViewer.h"
#include "app/lab/LabForm.h"
#include "base/Basics.h"
#include "picture/PictureFile.h"
#include "vcl/Vcl.h"

#include <QApplication>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

void StartWindows(TApplication& application)
{
    application.Title = QStringLiteral("Vantorel");
    QApplication::setApplicationName(application.Title);
    TPicture::RegisterLoader([](const std::string& fileName) { return vantorel::LoadPictureFile(fileName); });
    application.OnException = [&application](TObject*, const std::exception& e) {
        if (dynamic_cast<const vantorel::Refusal*>(&e))
            vcl::ShowMessage(QString::fromStdString(e.what()));
        else
            application.ShowException(e);
    };
    application.Initialize();
    application.CreateForm(Form1);
    application.CreateForm(ShowPho);
    application.CreateForm(Form2);
    application.CreateForm(LabForm);
    Form1->ConnectViewers();
    // One runner for every click of the workbench, whichever window it is
    // clicked in; at its end the status lines, then the lab, follow it.
    auto runner = std::make_unique<vantorel::ClickRunner>(Bench, Form1->Source(), Form1->Listing(),
                                                          [] { return Form1->ListingBase(); });
    runner->Observe([] { Form1->Navigation().UpdateStatus(); });
    runner->Observe([] {
        if (LabForm)
            LabForm->FollowWorkbench();
    });
    LabForm->Connect(*runner, *Form1, *Form2, *ShowPho);
    Form1->UseRunner(std::move(runner));
    // The difference picture is taken against the lab's reference.
    Form1->DifferenceReference = [] {
        return LabForm ? LabForm->CurrentReference() : std::shared_ptr<const std::vector<std::uint8_t>>();
    };
    // The panel "Explain", a window the main window owns.
    new TExplainPanel(Bench, *Form1, *Form2, *ShowPho, *LabForm);
    // The lab's "Shift the picture…", which the main window owns too.
    new TShiftPicture(*Form1, *Form2, *LabForm);
    // The viewers' windows are made now, hidden, so that the first open
    // and the first "show" do not wait for the window system to make them.
    Form2->winId();
    ShowPho->winId();
}

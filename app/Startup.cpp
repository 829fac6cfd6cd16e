#include "app/Startup.h"

#include "base/Basics.h"
#include "picture/PictureFile.h"
#include "vcl/Vcl.h"

#include <QApplication>

void PrepareApplication(TApplication& application)
{
    application.Title = QStringLiteral("Vantorel");
    QApplication::setApplicationName(application.Title);
    TPicture::RegisterLoader([](const std::string& fileName) { return vantorel::LoadPictureFile(fileName); });
    application.OnException = [&application](TObject*, const std::exception& e) {
        if (dynamic_cast<const vantorel::Refusal*>(&e))
            ShowMessage(QString::fromStdString(e.what()));
        else
            application.ShowException(e);
    };
}

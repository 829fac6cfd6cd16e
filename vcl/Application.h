// The application object: its windows, its message loop, and what becomes
// of an exception that a handler throws.
#pragma once

#include "vcl/Forms.h"
#include "vcl/Types.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QTemporaryDir;

class TApplication : public QObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;
    void Initialize();
    // Creates a window owned by the application; the first is the main window.
    template <class T> void CreateForm(T*& reference)
    {
        auto form = std::make_unique<T>();
        reference = form.get();
        Adopt(std::move(form));
        reference->DoCreate();
    }
    void Run();
    // The standard error box: the message, an error icon, OK, the title.
    void ShowException(const std::exception& e);
    // Runs a handler as the message loop does: a busy cursor while it runs,
    // and whatever it throws goes to OnException, or without one to the
    // standard error box. What is not a std::exception becomes an Exception
    // with no message.
    void Dispatch(const std::function<void()>& handler);
    // The application-wide exception handler.
    std::function<void(TObject* Sender, const std::exception& E)> OnException;
    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }
    void DestroyForms();
    // The caption of the application's message boxes; the program's name
    // (QCoreApplication::applicationName) while it is empty.
    QString Title;

    // A run keeps its settings in a folder of its own in `folder` (the
    // system's temporary folder), named "<name>-<process id>-XXXXXX" after
    // the program's name. A run that is killed, or crashes, cannot remove
    // it; the next run removes those of ended runs: real folders (not links
    // to one) of this user whose process is gone, with the files they hold.
    // Anything else in them, a subfolder say, keeps the folder. Returns how
    // many were removed.
    static int RemoveRunFoldersOfEndedRuns(const QString& folder, const QString& name);

private:
    // Qt's file dialog keeps its history in the user's settings; an
    // application of this layer keeps no settings, so that goes to a folder
    // of the run.
    std::unique_ptr<class QTemporaryDir> settings_;
    void Adopt(std::unique_ptr<TForm> form);
    std::vector<std::unique_ptr<TForm>> forms_;
};

extern TApplication* Application;

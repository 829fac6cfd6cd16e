/*
 * Runs the real windows with nobody at the screen: a 2 ms timer looks for an active modal dialog,
 * records it and answers file dialogs and message boxes. A modal dialog runs its own event loop,
 * so ticks arrive while the click that opened it has yet to return. Tests therefore choose their
 * answers before the action and read the records after it. Both sides meet in State, which the
 * timer's lambda reaches by raw pointer.
 */
#include "support/GuiTest.h"

#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "app/Startup.h"
#include "app/lab/LabForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>

namespace guitest {

struct Windows::State {
    TApplication app;
    QTimer answerer;
    std::optional<QString> pendingPath;
    QList<Box> boxes;
    int busyWhileWaiting = 0;
    bool answerYes = false;
    QStringList seen;
    QString proposed;
    QPointer<QWidget> lastSeen; // null once it is gone, so that a new dialog at its address counts
    QString startFolder = QDir::currentPath();
};

Windows::Windows() : state_(std::make_unique<State>())
{
    // With the signal ignored, a write past the file size limit fails with an error instead of
    // ending the test process.
    std::signal(SIGXFSZ, SIG_IGN);
    // The workbench is a global, so cells left by an earlier Windows in the same process would
    // otherwise show up here.
    Bench = vantorel::Workbench{};
    StartWindows(*Application);
    Form1->ShowInFront();
    QApplication::processEvents();

    State* s = state_.get();
    s->answerer.setInterval(2);
    QObject::connect(&s->answerer, &QTimer::timeout, [s] {
        QWidget* modal = QApplication::activeModalWidget();
        if (qobject_cast<QDialog*>(modal)) {
            // A dialog that stays open is met again at each tick: the busy count grows each time,
            // its name is noted once.
            if (QApplication::overrideCursor())
                ++s->busyWhileWaiting;
            if (modal != s->lastSeen)
                s->seen << modal->objectName();
            s->lastSeen = modal;
        }
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            s->proposed = edit->text();
            // A dialog nobody answers (a folder name navigated into, say) is cancelled.
            if (!s->pendingPath) {
                dialog->reject();
                return;
            }
            // Taken out before the dialog is answered, so one path serves one dialog only.
            const QString path = *s->pendingPath;
            s->pendingPath.reset();
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            edit->setText(path);
            // Enter in the file name box, as a user confirms the dialog.
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            const bool question = box->button(QMessageBox::Yes) != nullptr;
            // Recorded first, because the answer below closes the box.
            s->boxes.push_back({box->windowTitle(), box->text(), box->icon() == QMessageBox::Critical, question});
            if (question)
                box->button(s->answerYes ? QMessageBox::Yes : QMessageBox::No)->click();
            else
                box->accept();
        }
    });
    s->answerer.start();
}

Windows::~Windows()
{
    // Stopped first, so no tick can answer a dialog while the forms are being destroyed.
    state_->answerer.stop();
    Application->DestroyForms();
    Form1 = nullptr;
    ShowPho = nullptr;
    Form2 = nullptr;
    LabForm = nullptr;
    QDir::setCurrent(state_->startFolder);
}

void Windows::AnswerOpenDialog(const QString& path)
{
    state_->pendingPath = path;
}

void Windows::Open(const QString& path)
{
    // Must come before the click, which may not return until the dialog is answered.
    AnswerOpenDialog(path);
    Form1->OpenFile->click();
}

int Windows::BusyPointerWhileWaiting() const
{
    return state_->busyWhileWaiting;
}

void Windows::AnswerQuestions(bool yes)
{
    state_->answerYes = yes;
}

QStringList Windows::DialogsSeen() const
{
    return state_->seen;
}

QString Windows::LastProposedName() const
{
    return state_->proposed;
}

QList<Box> Windows::TakeBoxes()
{
    QList<Box> out;
    out.swap(state_->boxes);
    return out;
}

void PointAt(TImage* image, QPoint cell)
{
    const double z = image->Zoom().Value();
    // Cell (3, 0) at zoom 4 gives (14, 2), inside its pixels 12 to 15; at zoom 0.25 it gives
    // (0.875, 0.125), in pixel 0.
    const QPointF at((cell.x() + 0.5) * z, (cell.y() + 0.5) * z);
    QMouseEvent move(QEvent::MouseMove, at, image->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(image, &move);
}

} // namespace guitest

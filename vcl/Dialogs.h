// The open-file and save-file dialogs, the information box, and the one way
// every dialog of a program waits for its user (ExecModal).
#pragma once

#include <QObject>
#include <QString>

#include <string>

class QDialog;

namespace vcl {

// Runs `dialog` modally and returns what QDialog::exec returns. Every dialog
// and box waits for its user through here: while it waits, the busy pointer
// of the handler that opened it is lifted, so that the program does not look
// hung, and it comes back once the user has answered and the handler goes on.
int ExecModal(QDialog& dialog);

// The information box of the application (its title, OK).
void ShowMessage(const QString& text);

// A question of the application (its title, Yes and No, No the default):
// true for Yes.
bool AskYesNo(const QString& text);

} // namespace vcl

// What TOpenDialog::Options and TSaveDialog::Options may hold.
enum TOpenOption : unsigned {
    // TOpenDialog: the current folder stays as it was when a file is chosen.
    ofNoChangeDir = 1u << 0,
    // TSaveDialog: a name whose extension is none of the filters' gets the
    // chosen filter's added after it ("x.jpg" becomes "x.jpg.png"); without
    // it such a name comes back as typed.
    ofAddFilterExtension = 1u << 1,
};

// The open-file dialog. Filter in the form "Name|*.ext|".
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString Filter;
    unsigned Options = 0;
    // The title of the dialog; the platform's ("Open") while it is empty.
    QString Title;
    // Runs the dialog; on OK the chosen file's folder becomes the current
    // folder (unless Options hold ofNoChangeDir) and FileName() its full path.
    bool Execute();
    // The chosen path as the system names it (bytes), also when a name in it
    // is not UTF-8 and the dialog showed it with U+FFFD.
    std::string FileName() const { return fileName_; }

private:
    std::string fileName_;
};

// The save-file dialog. Filter as TOpenDialog's; FilterIndex the filter
// chosen, from 1. FileName goes in as the name proposed (its folder, if it
// has one, is where the dialog starts) and comes out as the path the file
// is to have, its final name: a name typed without an extension gets the
// chosen filter's first one (and with ofAddFilterExtension, so does one
// whose extension no filter has). Replacing a file at that final name is
// asked about first; No goes back to the dialog. The current folder stays
// as it was.
class TSaveDialog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString Filter;
    int FilterIndex = 1;
    QString FileName;
    unsigned Options = 0;
    // The title of the dialog; the platform's ("Save As") while it is empty.
    QString Title;
    // Shown under the dialog's own controls while it runs (options of the
    // file: its size, a scale), read by the caller after; it stays the
    // caller's, with no parent again once Execute returns.
    QWidget* Extra = nullptr;
    bool Execute();
    // The final name of `typed` under filter `filterIndex` (from 1) of
    // `filter`, by the rule above.
    static QString FinalName(const QString& typed, const QString& filter, int filterIndex, unsigned options);
};

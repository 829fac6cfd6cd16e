#include "vcl/Dialogs.h"

#include "sys/Paths.h"
#include "vcl/Application.h"
#include "vcl/Private.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>

#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes the system names `path` by. The dialog speaks QString, in which a
// name that is not UTF-8 has lost its bytes (each shows as U+FFFD): such a
// part of the path is found again in its folder, as the one entry that shows
// as that name.
std::string SystemBytesOf(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    std::string resolved;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            resolved += '/';
        const QString& part = parts[i];
        const std::string plain = QFile::encodeName(part).toStdString();
        struct stat st {};
        if (!part.contains(QChar::ReplacementCharacter) || ::lstat((resolved + plain).c_str(), &st) == 0) {
            resolved += plain;
            continue;
        }
        std::string found;
        int matches = 0;
        if (DIR* folder = ::opendir(resolved.empty() ? "." : resolved.c_str())) {
            while (const dirent* entry = ::readdir(folder))
                if (QFile::decodeName(entry->d_name) == part) {
                    found = entry->d_name;
                    ++matches;
                }
            ::closedir(folder);
        }
        // No entry, or several that show alike: the name as typed, which the
        // open then reports.
        resolved += matches == 1 ? found : plain;
    }
    return resolved;
}

QString BoxTitle()
{
    return Application && !Application->Title.isEmpty() ? Application->Title : QCoreApplication::applicationName();
}

void Box(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, BoxTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(icon == QMessageBox::Critical ? QStringLiteral("ErrorBox") : QStringLiteral("MessageBox"));
    vcl::ExecModal(box);
}

// The busy pointers of the handlers under way, taken off for as long as it
// lives and put back, in their order, when it goes.
class WaitingForUser {
public:
    WaitingForUser()
    {
        while (const QCursor* busy = QGuiApplication::overrideCursor()) {
            cursors_.push_back(*busy);
            QGuiApplication::restoreOverrideCursor();
        }
    }
    ~WaitingForUser()
    {
        for (auto it = cursors_.rbegin(); it != cursors_.rend(); ++it)
            QGuiApplication::setOverrideCursor(*it);
    }
    WaitingForUser(const WaitingForUser&) = delete;
    WaitingForUser& operator=(const WaitingForUser&) = delete;

private:
    std::vector<QCursor> cursors_;
};

} // namespace

int vcl::ExecModal(QDialog& dialog)
{
    WaitingForUser waiting;
    return dialog.exec();
}

void vcl::ShowMessage(const QString& text)
{
    Box(QMessageBox::Information, text);
}

bool vcl::AskYesNo(const QString& text)
{
    QMessageBox box(QMessageBox::Question, BoxTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setDefaultButton(QMessageBox::No);
    return vcl::ExecModal(box) == QMessageBox::Yes;
}

void vcl::ShowErrorBox(const QString& text)
{
    Box(QMessageBox::Critical, text);
}

namespace {

// "Name|*.a;*.b|..." -> Qt's "Name (*.a *.b);;...", shown as written.
QStringList QtFilters(const QString& filter)
{
    QStringList filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(
            parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' ')));
    return filters;
}

// The extensions of each filter of "Name|*.a;*.b|...", without "*.": {{"a", "b"}, ...}.
std::vector<QStringList> FilterExtensions(const QString& filter)
{
    std::vector<QStringList> all;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList extensions;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (pattern.startsWith(QLatin1String("*.")) && pattern.size() > 2)
                extensions << pattern.mid(2);
        all.push_back(extensions);
    }
    return all;
}

// Something is at `path`, a link to nothing included: saving would replace it.
bool SomethingAt(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

QString TSaveDialog::FinalName(const QString& typed, const QString& filter, int filterIndex, unsigned options)
{
    const std::vector<QStringList> extensions = FilterExtensions(filter);
    if (filterIndex < 1 || std::size_t(filterIndex) > extensions.size() || extensions[std::size_t(filterIndex - 1)].isEmpty())
        return typed;
    const QString suffix = QFileInfo(typed).suffix();
    bool known = false;
    for (const QStringList& e : extensions)
        known = known || e.contains(suffix, Qt::CaseInsensitive);
    if (suffix.isEmpty() || ((options & ofAddFilterExtension) && !known))
        return typed + QLatin1Char('.') + extensions[std::size_t(filterIndex - 1)].constFirst();
    return typed;
}

bool TSaveDialog::Execute()
{
    const QStringList filters = QtFilters(Filter);
    QWidget* owner = qobject_cast<QWidget*>(parent());
    QFileDialog dialog(owner ? owner->window() : nullptr);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    if (!Title.isEmpty())
        dialog.setWindowTitle(Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The name the file is to have is known only once the extension is
    // added to what was typed: that name is the one asked about, below.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QFileInfo proposed(FileName);
    dialog.setDirectory(FileName.contains(QLatin1Char('/')) ? proposed.absolutePath() : QDir::currentPath());
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.value(FilterIndex - 1, filters.constFirst()));
    }
    QString typed = proposed.fileName();
    // The caller's options, under the file type (Qt's own dialog lays its
    // controls out on a grid); given back before the dialog goes.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (Extra && grid) {
        grid->addWidget(Extra, grid->rowCount(), 0, 1, grid->columnCount());
        Extra->show();
    }
    const struct GiveBack {
        QWidget* extra;
        ~GiveBack()
        {
            if (extra)
                extra->setParent(nullptr);
        }
    } giveBack{grid ? Extra : nullptr};
    for (;;) {
        dialog.selectFile(typed);
        if (vcl::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        const int index = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
        const QString chosen = dialog.selectedFiles().constFirst();
        const QString named = FinalName(chosen, Filter, index, Options);
        if (!SomethingAt(named)
            || vcl::AskYesNo(QStringLiteral("\"%1\" already exists.\nDo you want to replace it?")
                                 .arg(QFileInfo(named).fileName()))) {
            FileName = named;
            FilterIndex = index;
            return true;
        }
        // No: back to the dialog, in the folder it was in, with the name typed.
        dialog.setDirectory(QFileInfo(chosen).absolutePath());
        typed = QFileInfo(chosen).fileName();
    }
}

bool TOpenDialog::Execute()
{
    const QStringList filters = QtFilters(Filter);
    QWidget* owner = qobject_cast<QWidget*>(parent());
    QFileDialog dialog(owner ? owner->window() : nullptr);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    if (!Title.isEmpty())
        dialog.setWindowTitle(Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name is accepted as it stands, like the platform dialog without
    // "file must exist": the open step reports a file that is not there.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QDir::current());
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // The patterns match names in any case, as the platform dialog's do
    // ("*.bmp" lists "A.BMP" too).
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (vcl::ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString chosen = dialog.selectedFiles().constFirst();
    fileName_ = SystemBytesOf(chosen);
    if (Options & ofNoChangeDir)
        return true;
    // Confirming leaves the chosen file's folder as the current folder.
    if (::chdir(sys::FolderToOpen(fileName_).c_str()) != 0)
        QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return true;
}

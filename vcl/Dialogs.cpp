#include "vcl/Dialogs.h"

#include "sys/Paths.h"
#include "vcl/Application.h"
#include "vcl/Private.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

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

void Box(QMessageBox::Icon icon, const QString& text)
{
    const QString title = Application && !Application->Title.isEmpty() ? Application->Title
                                                                       : QCoreApplication::applicationName();
    QMessageBox box(icon, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(icon == QMessageBox::Critical ? QStringLiteral("ErrorBox") : QStringLiteral("MessageBox"));
    vcl::WaitingForUser waiting;
    box.exec();
}

} // namespace

void vcl::ShowMessage(const QString& text)
{
    Box(QMessageBox::Information, text);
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

} // namespace

bool TSaveDialog::Execute()
{
    const QStringList filters = QtFilters(Filter);
    QWidget* owner = qobject_cast<QWidget*>(parent());
    QFileDialog dialog(owner ? owner->window() : nullptr);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QFileInfo proposed(FileName);
    dialog.setDirectory(FileName.contains(QLatin1Char('/')) ? proposed.absolutePath() : QDir::currentPath());
    // A name typed without an extension gets the chosen filter's first one
    // before the dialog asks about replacing a file of that name.
    const auto suffixOf = [](const QString& filter) {
        const qsizetype dot = filter.indexOf(QLatin1String("*."));
        return dot < 0 ? QString() : filter.mid(dot + 2).section(QLatin1Char(' '), 0, 0).section(QLatin1Char(')'), 0, 0);
    };
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const QString chosen = filters.value(FilterIndex - 1, filters.constFirst());
        dialog.selectNameFilter(chosen);
        dialog.setDefaultSuffix(suffixOf(chosen));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, suffixOf](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    }
    dialog.selectFile(proposed.fileName());
    {
        vcl::WaitingForUser waiting;
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
    }
    FileName = dialog.selectedFiles().constFirst();
    FilterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

bool TOpenDialog::Execute()
{
    const QStringList filters = QtFilters(Filter);
    QWidget* owner = qobject_cast<QWidget*>(parent());
    QFileDialog dialog(owner ? owner->window() : nullptr);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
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
    {
        // No busy pointer while the dialog waits; once it is answered the
        // handler's work goes on under the busy pointer again.
        vcl::WaitingForUser waiting;
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
    }
    const QString chosen = dialog.selectedFiles().constFirst();
    fileName_ = SystemBytesOf(chosen);
    if (Options & ofNoChangeDir)
        return true;
    // Confirming leaves the chosen file's folder as the current folder.
    if (::chdir(sys::FolderToOpen(fileName_).c_str()) != 0)
        QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return true;
}

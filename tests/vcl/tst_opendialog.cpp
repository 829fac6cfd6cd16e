// The open-file dialog of the component layer: the filter it shows, as the
// program writes it, and the names it lists under that filter, in any case.
#include "vcl/Vcl.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class tst_OpenDialog : public QObject {
    Q_OBJECT
private slots:
    void filterAsWrittenMatchesAnyCase();
};

void tst_OpenDialog::filterAsWrittenMatchesAnyCase()
{
    QTemporaryDir dir;
    for (const char* name : {"a.bmp", "B.BMP", "c.Bmp", "d.txt", "e.bmpx", "bmp"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString start = QDir::currentPath();
    QDir::setCurrent(dir.path());
    TOpenDialog open;
    open.Filter = QStringLiteral("BMP|*.bmp|");
    QStringList filters, listed;
    // The dialog waits for its answer: it is read, then cancelled, from the event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        const auto names = [&] {
            QStringList out;
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(root); ++r)
                out << view->model()->index(r, 0, root).data().toString();
            out.sort(Qt::CaseInsensitive);
            return out;
        };
        // The folder is read in the background: what it lists once three
        // names are in (or after five seconds), and a moment more.
        if (QTest::qWaitFor([&] { return names().size() >= 3; }, 5000))
            QTest::qWait(50);
        listed = names();
        dialog->reject();
    });
    const bool chosen = open.Execute();
    QDir::setCurrent(start);
    QVERIFY(!chosen);
    QCOMPARE(filters, QStringList{QStringLiteral("BMP (*.bmp)")});
    QCOMPARE(listed, (QStringList{"a.bmp", "B.BMP", "c.Bmp"}));
}

QTEST_MAIN(tst_OpenDialog)
#include "tst_opendialog.moc"

// The save-file dialog of the component layer: the name a file will have
// (the extension the chosen filter adds), and the question before a file at
// that very name is replaced, answered from the event loop as a user would.
#include "vcl/Vcl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

const QString PictureFilter = QStringLiteral("PNG picture|*.png|BMP picture|*.bmp|");

// Answers the dialogs and boxes as they come, one step each, from a timer:
// each step gets the modal widget and returns whether it answered it.
class Answers : public QObject {
public:
    explicit Answers(QList<std::function<bool(QWidget*)>> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(2);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && !steps_.isEmpty() && steps_.front()(modal))
                steps_.removeFirst();
        });
        timer_.start();
    }
    bool AllAnswered() const { return steps_.isEmpty(); }

private:
    QList<std::function<bool(QWidget*)>> steps_;
    QTimer timer_;
};

// The file dialog answered with `name` typed, under filter `filter` (from 0).
std::function<bool(QWidget*)> Type(const QString& name, int filter = -1)
{
    return [name, filter](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return false;
        if (filter >= 0)
            dialog->selectNameFilter(dialog->nameFilters().value(filter));
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    };
}

std::function<bool(QWidget*)> Cancel()
{
    return [](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (dialog)
            dialog->reject();
        return dialog != nullptr;
    };
}

// The question answered; its text goes to `text`.
std::function<bool(QWidget*)> Answer(bool yes, QString* text)
{
    return [yes, text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->button(QMessageBox::Yes))
            return false;
        *text = box->text();
        box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        return true;
    };
}

void Touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class tst_SaveDialog : public QObject {
    Q_OBJECT
private slots:
    void finalName_data();
    void finalName();
    void asksAboutTheFinalName_data();
    void asksAboutTheFinalName();
};

void tst_SaveDialog::finalName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filter");
    QTest::addColumn<bool>("addToOthers"); // ofAddFilterExtension
    QTest::addColumn<QString>("final");
    QTest::newRow("no extension: the chosen filter's") << "lost" << 1 << false << "lost.png";
    QTest::newRow("no extension, BMP chosen") << "lost" << 2 << false << "lost.bmp";
    QTest::newRow("an extension of the chosen filter") << "a.png" << 1 << true << "a.png";
    // Another filter's extension chooses that kind: nothing is added.
    QTest::newRow("the other filter's extension") << "a.bmp" << 1 << true << "a.bmp";
    QTest::newRow("a filter's extension in another case") << "a.PNG" << 2 << true << "a.PNG";
    QTest::newRow("an extension no filter has, PNG chosen") << "other.jpg" << 1 << true << "other.jpg.png";
    QTest::newRow("an extension no filter has, BMP chosen") << "other.jpg" << 2 << true << "other.jpg.bmp";
    QTest::newRow("an extension no filter has, kept") << "other.jpg" << 1 << false << "other.jpg";
    QTest::newRow("a folder with a dot") << "/d.png/x" << 2 << true << "/d.png/x.bmp";
}

void tst_SaveDialog::finalName()
{
    QFETCH(QString, typed);
    QFETCH(int, filter);
    QFETCH(bool, addToOthers);
    QFETCH(QString, final);
    QCOMPARE(TSaveDialog::FinalName(typed, PictureFilter, filter, addToOthers ? ofAddFilterExtension : 0u), final);
}

void tst_SaveDialog::asksAboutTheFinalName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filter"); // chosen in the dialog, from 0
    QTest::addColumn<QString>("there");  // a file already in the folder
    QTest::addColumn<QString>("final");
    QTest::newRow("x.jpg when x.jpg.png is there") << "x.jpg" << 0 << "x.jpg.png" << "x.jpg.png";
    QTest::newRow("x when x.bmp is there, BMP chosen") << "x" << 1 << "x.bmp" << "x.bmp";
    QTest::newRow("the very name") << "x.png" << 0 << "x.png" << "x.png";
}

// The question names the final name; No goes back to the dialog, Yes gives
// that name. Where only the name as typed is there, nothing is asked.
void tst_SaveDialog::asksAboutTheFinalName()
{
    QFETCH(QString, typed);
    QFETCH(int, filter);
    QFETCH(QString, there);
    QFETCH(QString, final);
    QTemporaryDir dir;
    Touch(dir.filePath(there));
    TSaveDialog save;
    save.Filter = PictureFilter;
    save.Options = ofAddFilterExtension;
    save.FileName = dir.filePath(QStringLiteral("proposed.png"));
    QString asked;
    {
        Answers answers({Type(typed, filter), Answer(false, &asked), Cancel()});
        QVERIFY(!save.Execute());
        QVERIFY(answers.AllAnswered());
    }
    QCOMPARE(asked, QStringLiteral("\"%1\" already exists.\nDo you want to replace it?").arg(final));
    asked.clear();
    {
        Answers answers({Type(typed, filter), Answer(true, &asked)});
        QVERIFY(save.Execute());
        QVERIFY(answers.AllAnswered());
    }
    QVERIFY(!asked.isEmpty());
    QCOMPARE(QFileInfo(save.FileName).fileName(), final);
    QCOMPARE(QFileInfo(save.FileName).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    QCOMPARE(save.FilterIndex, filter + 1);

    // The name as typed is there, but not the final one: nothing to ask.
    if (typed != final) {
        Touch(dir.filePath(typed));
        QVERIFY(QFile::remove(dir.filePath(there)));
        Answers answers({Type(typed, filter)});
        QVERIFY(save.Execute());
        QCOMPARE(QFileInfo(save.FileName).fileName(), final);
    }
}

QTEST_MAIN(tst_SaveDialog)
#include "tst_savedialog.moc"

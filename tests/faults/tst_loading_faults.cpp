// "Open image(O)" when the chosen file changes between the dialog and the
// load: it vanishes, becomes a folder, loses its read permission, is cut
// short, turns into a PNG or into a named pipe, even at the very moment the
// loader opens it, after its checks by the name. Each is one error box naming
// the file and the reason; the workbench and the source picture stay as they
// were, the labels show the chosen name, nothing is listed, and the program
// goes on.
#include "app/MainWindow.h"
#include "app/SourceViewer.h"
#include "faults/FaultSupport.h"
#include "faults/OpenFault.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// Everything of the workbench an open may change, and the source picture.
struct State {
    vantorel::Workbench bench;
    QImage source;
    static State Now() { return {Bench, Form2->Image1->Picture()->Image()}; }
    bool operator==(const State& o) const
    {
        return bench.ImageHeight == o.bench.ImageHeight && bench.ImageWidth == o.bench.ImageWidth
               && bench.RegionRows == o.bench.RegionRows && bench.RegionCols == o.bench.RegionCols
               && bench.GrayPlane == o.bench.GrayPlane && bench.CoefPlane == o.bench.CoefPlane && source == o.source;
    }
};

// While it lives, watches for a reader blocked in opening the named pipe at
// `path` and lets it through by opening the other end (a blocked GUI
// thread would otherwise hang the test). Records whether it had to.
class PipeUnblocker {
public:
    explicit PipeUnblocker(const QString& path)
        : path_(QFile::encodeName(path)), thread_([this] {
              while (!done_) {
                  // Opening the writing end without blocking succeeds only
                  // while a reader waits in open().
                  const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      // Until the pipe replaces it, the path is the ordinary
                      // picture file, which opens for writing anyway.
                      struct stat st {};
                      if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
                          unblocked_ = true;
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {
    }
    ~PipeUnblocker()
    {
        done_ = true;
        thread_.join();
    }
    bool Unblocked() const { return unblocked_; }

private:
    QByteArray path_;
    std::atomic<bool> done_{false}, unblocked_{false};
    std::thread thread_;
};

} // namespace

class tst_LoadingFaults : public QObject {
    Q_OBJECT
private slots:
    void changedAfterChoosing_data();
    void changedAfterChoosing();
};

void tst_LoadingFaults::changedAfterChoosing_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("reason");
    QTest::newRow("vanished") << "vanished" << "no such file";
    QTest::newRow("replaced by a folder") << "folder" << "folder";
    QTest::newRow("no read permission") << "unreadable" << "permission denied";
    QTest::newRow("cut short") << "truncated" << "truncated";
    QTest::newRow("replaced by a PNG") << "png" << "not a BMP";
    QTest::newRow("replaced by a named pipe") << "pipe" << "not a regular file";
    QTest::newRow("a named pipe at the moment of opening") << "pipe at open" << "not a regular file";
}

void tst_LoadingFaults::changedAfterChoosing()
{
    QFETCH(QString, change);
    QFETCH(QString, reason);
    QTemporaryDir first, second;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(5, 3, 4), first.filePath(QStringLiteral("good.bmp"))));
    Form1->HAAR->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    const State before = State::Now();
    const QByteArray firstListing = testpics::ReadFile(first.filePath(QStringLiteral("1.txt")));

    const QImage picture = testpics::RandomGray(8, 8, 6);
    const QString path = testpics::SaveBmp(picture, second.filePath(QStringLiteral("x.bmp")));
    std::optional<faults::PermissionBitsBindRoot> rootBound;
    QString cannotArrange;
    faults::AfterChoosing hook([&](const QString& chosen) {
        const QByteArray name = QFile::encodeName(chosen);
        if (change == QLatin1String("vanished")) {
            QFile::remove(chosen);
        } else if (change == QLatin1String("folder")) {
            QFile::remove(chosen);
            QDir().mkdir(chosen);
        } else if (change == QLatin1String("unreadable")) {
            ::chmod(name.constData(), 0);
            rootBound.emplace();
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (!rootBound->whyNot().isEmpty())
                cannotArrange = rootBound->whyNot();
            else if (fd >= 0)
                cannotArrange = QStringLiteral("the file can still be read without read permission");
            if (fd >= 0)
                ::close(fd);
        } else if (change == QLatin1String("truncated")) {
            const QByteArray bytes = testpics::ReadFile(chosen);
            WriteBytes(chosen, bytes.left(bytes.size() / 2));
        } else if (change == QLatin1String("png")) {
            WriteBytes(chosen, Encoded(picture, "png"));
        } else if (change == QLatin1String("pipe")) {
            QFile::remove(chosen);
            ::mkfifo(name.constData(), 0600);
        } else if (change == QLatin1String("pipe at open")) {
            faults::SwapInPipeAtOpen(QFile::encodeName(QFileInfo(chosen).fileName()));
        }
    });
    bool pipeBlocked = false;
    {
        std::optional<PipeUnblocker> unblocker;
        if (change == QLatin1String("pipe"))
            unblocker.emplace(path);
        w.Open(path);
        rootBound.reset();
        pipeBlocked = unblocker && unblocker->Unblocked();
    }
    const bool swapped = faults::PipeSwappedIn(), waited = faults::WaitedForWriter();
    faults::ResetPipeAtOpen();
    if (!cannotArrange.isEmpty())
        QSKIP(qPrintable(QStringLiteral("a file root cannot read cannot be made here: ") + cannotArrange));
    if (change == QLatin1String("pipe at open")) {
        QVERIFY2(swapped, "the picture was never opened by its name");
        // Opening it without O_NONBLOCK would have waited for a writer for good.
        QVERIFY(!waited);
    }

    const auto boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].error);
    QCOMPARE(boxes[0].title, QStringLiteral("Vantorel"));
    QVERIFY2(boxes[0].text.contains(QLatin1String("x.bmp")) && boxes[0].text.contains(reason),
             qPrintable(boxes[0].text));
    QVERIFY(State::Now() == before);
    QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("x.bmp"));
    QCOMPARE(Form1->SaveName_Label->Caption(), QStringLiteral("x.raw"));
    QCOMPARE(Form1->Memo1->Lines()->Text(), QString());
    QVERIFY(!QFileInfo::exists(second.filePath(QStringLiteral("1.txt"))));
    QCOMPARE(testpics::ReadFile(first.filePath(QStringLiteral("1.txt"))), firstListing);
    // A named pipe must be refused without being opened: opening it waits
    // for a writer, and the window would hang for good.
    QVERIFY(!pipeBlocked);

    // The program goes on: the next level lists into the chosen folder.
    Form1->HAAR->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    QVERIFY(!Form1->Memo1->Lines()->Text().isEmpty());
    QCOMPARE(QString::fromLatin1(testpics::ReadFile(second.filePath(QStringLiteral("1.txt")))).remove(QLatin1Char('\r')),
             Form1->Memo1->Lines()->Text());
}

QTEST_MAIN(tst_LoadingFaults)
#include "tst_loading_faults.moc"

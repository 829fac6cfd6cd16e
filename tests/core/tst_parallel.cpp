// The processors the process may use, counted as its affinity mask says
// (the test narrows its own with sched_setaffinity), and what follows that
// count: the loop over parts on several threads, the page helper, and the
// listing's workers, whose text stays the printf oracle's however many
// there are.
#include "output/Listing.h"
#include "support/Affinity.h"
#include "support/ListingOracle.h"
#include "sys/Cpus.h"
#include "sys/Parallel.h"
#include "sys/Prefault.h"

#include <QTest>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The threads of this process, as the system lists them.
int ThreadsNow()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace

class tst_Parallel : public QObject {
    Q_OBJECT

private slots:
    // The count is the mask's, in the thread that narrowed it and in a
    // thread it starts, and comes back with the mask.
    void usableCpusFollowTheMask_data()
    {
        QTest::addColumn<int>("cpus");
        QTest::newRow("one processor") << 1;
        QTest::newRow("two processors") << 2;
        QTest::newRow("three processors") << 3;
    }
    void usableCpusFollowTheMask()
    {
        QFETCH(int, cpus);
        int before = 0;
        {
            const affinity::Narrowed narrowed(cpus);
            if (!narrowed.Possible())
                QSKIP("this process may not run on that many processors");
            before = narrowed.Before();
            QCOMPARE(int(sys::UsableCpus()), cpus);
            unsigned inThread = 0;
            std::thread([&] { inThread = sys::UsableCpus(); }).join();
            QCOMPARE(int(inThread), cpus);
        }
        QCOMPARE(int(sys::UsableCpus()), before);
    }

    // One thread a processor, fewer for few items, never none.
    void partsFollowTheMask()
    {
        {
            const affinity::Narrowed one(1);
            QVERIFY(one.Possible());
            QCOMPARE(sys::PartsFor(std::size_t(1) << 20, 1000), std::size_t(1));
        }
        const affinity::Narrowed two(2);
        if (!two.Possible())
            QSKIP("this process may run on one processor only");
        QCOMPARE(sys::PartsFor(std::size_t(1) << 20, 1000), std::size_t(2));
        QCOMPARE(sys::PartsFor(1999, 1000), std::size_t(1));
        QCOMPARE(sys::PartsFor(2000, 1000), std::size_t(2));
        QCOMPARE(sys::PartsFor(0, 0), std::size_t(1));
    }

    // Every item once, in chunks of consecutive items; each thread number
    // on one thread of its own, 0 the calling thread's.
    void forEachPartCoversEveryItemOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("parts");
        QTest::newRow("no items") << 0 << 3;
        QTest::newRow("one item, four threads") << 1 << 4;
        QTest::newRow("fewer items than chunks") << 5 << 2;
        QTest::newRow("items not a multiple of the chunks") << 1001 << 3;
        QTest::newRow("one thread") << 10 << 1;
        QTest::newRow("more threads than items") << 3 << 8;
    }
    void forEachPartCoversEveryItemOnce()
    {
        QFETCH(int, count);
        QFETCH(int, parts);
        std::vector<std::atomic<int>> visits(static_cast<std::size_t>(count));
        std::mutex m;
        std::map<std::size_t, std::set<std::thread::id>> threadsOf;
        bool emptyChunk = false;
        const auto part = [&](std::size_t k, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                ++visits[i];
            const std::lock_guard lock(m);
            threadsOf[k].insert(std::this_thread::get_id());
            emptyChunk = emptyChunk || (begin >= end && count > 0);
        };
        sys::ForEachPart(std::size_t(count), std::size_t(parts), part);
        for (int i = 0; i < count; ++i)
            QCOMPARE(visits[std::size_t(i)].load(), 1);
        QVERIFY(!emptyChunk);
        std::set<std::thread::id> all;
        for (const auto& [k, ids] : threadsOf) {
            QVERIFY(k < std::size_t(std::max(parts, 1)));
            QCOMPARE(ids.size(), std::size_t(1));
            all.insert(*ids.begin());
        }
        QCOMPARE(all.size(), threadsOf.size());
        if (threadsOf.count(0))
            QVERIFY(*threadsOf[0].begin() == std::this_thread::get_id());
    }

    // A part's exception reaches the caller, from whichever thread took it.
    void forEachPartThrows_data()
    {
        QTest::addColumn<int>("failing");
        QTest::newRow("the first item") << 0;
        QTest::newRow("the last item") << 999;
    }
    void forEachPartThrows()
    {
        QFETCH(int, failing);
        std::atomic<int> done{0};
        const auto loop = [&] {
            sys::ForEachPart(1000, 3, [&](std::size_t, std::size_t begin, std::size_t end) {
                if (std::size_t(failing) >= begin && std::size_t(failing) < end)
                    throw std::runtime_error("part failed");
                done += int(end - begin);
            });
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, loop());
        QVERIFY(done.load() < 1000);
    }

    // The page helper makes a block's pages ready on another processor:
    // where the process has one, it starts no thread.
    void prefaultNeedsAnotherProcessor()
    {
        const std::size_t bytes = std::size_t(64) << 20;
        const std::unique_ptr<unsigned char[]> block(new unsigned char[bytes]);
        const affinity::Narrowed one(1);
        QVERIFY(one.Possible());
        const int before = ThreadsNow();
        const sys::Prefault ready(block.get(), bytes);
        QCOMPARE(ThreadsNow(), before);
    }

    // The listing starts one worker fewer than there are processors (the
    // calling thread formats too), and its text is the oracle's whatever
    // their number.
    void listingWorkersFollowTheMask_data()
    {
        QTest::addColumn<int>("cpus");
        QTest::newRow("one processor: no worker") << 1;
        QTest::newRow("two processors: one worker") << 2;
        QTest::newRow("four processors: three workers") << 4;
    }
    void listingWorkersFollowTheMask()
    {
        QFETCH(int, cpus);
        const affinity::Narrowed narrowed(cpus);
        if (!narrowed.Possible())
            QSKIP("this process may not run on that many processors");
        // Some 12 MB: far more pieces than the ring has slots, so that no
        // worker has run out of pieces when the first is handed on.
        const int h = 4000, w = 300;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> levels(-300.0f, 300.0f);
        std::vector<float> plane(std::size_t(4) * h * w, 0.0f);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                plane[std::size_t(r) * 2 * w + std::size_t(c)] = levels(rng);
        const vantorel::Listing listing = vantorel::Listing::Coef(plane, 2 * std::size_t(w), h, w,
                                                                  vantorel::Base::Decimal);
        const int before = ThreadsNow();
        int during = -1;
        std::string text;
        vantorel::FormatListingInPieces(listing, [&](std::string_view piece) {
            if (during < 0)
                during = ThreadsNow();
            text.append(piece);
        });
        QCOMPARE(during - before, cpus - 1);
        QVERIFY(text == oracle::CoefListing(plane, h, w, false));
    }
};

QTEST_APPLESS_MAIN(tst_Parallel)
#include "tst_parallel.moc"

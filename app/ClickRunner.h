// One click of the workbench, from whichever window it is clicked in: the
// step run on the workbench with the source viewer's picture and the memo's
// listing, the memo then marked as not yet saved, and every window that
// follows the workbench told at the end, whatever the step threw.
#pragma once

#include "app/MemoListing.h"
#include "workbench/Operations.h"
#include "workbench/Workbench.h"

#include <functional>
#include <utility>
#include <vector>

namespace vantorel {

class ClickRunner {
public:
    // `base` is read at each click: the number base the main window chooses.
    ClickRunner(Workbench& bench, SourcePicture& source, MemoListing& listing, std::function<Base()> base)
        : bench_(bench), source_(source), listing_(listing), base_(std::move(base))
    {
    }
    ClickRunner(const ClickRunner&) = delete;
    ClickRunner& operator=(const ClickRunner&) = delete;

    Workbench& Bench() const { return bench_; }

    // Runs `step(bench, source, base, listing)`; once it returns, the memo
    // is marked unsaved (a step that throws has listed nothing new); the
    // observers are called in either case, after it.
    template <class Step>
    void Run(Step&& step)
    {
        const AtEnd end{*this};
        std::forward<Step>(step)(bench_, source_, base_(), listing_);
        listing_.TellUnsaved();
    }
    // A click that lists nothing ("show", a painting chosen again): only
    // the observers at its end.
    template <class Work>
    void RunUnlisted(Work&& work)
    {
        const AtEnd end{*this};
        std::forward<Work>(work)();
    }

    // Called at the end of every click, in the order added: the status
    // lines first, then the windows that follow the workbench.
    void Observe(std::function<void()> afterClick) { observers_.push_back(std::move(afterClick)); }

private:
    struct AtEnd {
        ClickRunner& runner;
        ~AtEnd()
        {
            for (const auto& observer : runner.observers_)
                observer();
        }
    };
    Workbench& bench_;
    SourcePicture& source_;
    MemoListing& listing_;
    std::function<Base()> base_;
    std::vector<std::function<void()>> observers_;
};

} // namespace vantorel

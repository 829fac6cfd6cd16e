#include "app/MemoListing.h"

#include "base/Allocation.h"
#include "output/AtomicFile.h"

#include <cerrno>
#include <new>
#include <utility>

namespace vantorel {

MemoListing::MemoListing(TMemo* memo, std::function<void(const Listing&)> taken)
    : memo_(memo), taken_(std::move(taken))
{
}

void MemoListing::Take(const Listing& listing)
{
    unsaved_.reset();
    // Built in the memory of the text the memo shows (or showed before
    // the open cleared it), made large enough for any listing of the
    // picture: at a picture's size the clicks then touch no fresh pages
    // but the first listing's, and the memo holds one such block.
    const std::size_t largest = listing.LargestBytes();
    std::string text = memo_->TakeTextBuffer();
    try {
        ReserveText(text, largest);
    } catch (const std::bad_alloc&) {
        // The listing asks for its own size, and says so if it cannot have it.
    }
    std::optional<std::string> unsaved;
    try {
        WriteListingAtomically(ListingFileName, listing, &text);
    } catch (const WriteFailure& e) {
        // The numbers exist; only their file failed. The memo shows them
        // and the click goes on; the box comes once the click is done.
        if (e.Error() == ENOMEM)
            throw;
        try {
            text = FormatListing(listing);
        } catch (const std::bad_alloc&) {
            throw e;
        }
        unsaved = UnsavedText(e);
    }
    memo_->Lines()->SetText(std::move(text));
    unsaved_ = std::move(unsaved);
    if (taken_)
        taken_(listing);
}

void MemoListing::TellUnsaved()
{
    if (!unsaved_)
        return;
    const std::string text = std::move(*unsaved_);
    unsaved_.reset();
    throw Failure(text);
}

std::string MemoListing::UnsavedText(const WriteFailure& e)
{
    std::string text = e.what();
    text += " The listing is shown here but is not saved";
    if (e.Error() == EROFS || e.Error() == EACCES || e.Error() == EPERM)
        text += "; to save listings, open the picture from a folder you can write to";
    return text + ".";
}

} // namespace vantorel

// Where the main window's clicks put their listings: "1.txt" in the current
// folder, then the memo showing it.
#pragma once

#include "vcl/Memo.h"
#include "workbench/Operations.h"

#include <functional>
#include <optional>
#include <string>

namespace vantorel {

class WriteFailure;

// The memo takes the text that was just written to the file, byte for
// byte, rather than reading 168 MB back from it. A file that cannot be
// written (a read-only folder, a full disk) does not keep the numbers from
// the memo: the listing counts as taken, and the click ends with one box
// about the file (TellUnsaved).
class MemoListing : public ListingSink {
public:
    // `taken` is called with each listing the memo shows.
    MemoListing(TMemo* memo, std::function<void(const Listing&)> taken);
    void Take(const Listing& listing) override;

    // Ends a click that listed a plane: throws the Failure for a listing of
    // this click that the memo shows but "1.txt" does not hold; nothing
    // when the file was written.
    void TellUnsaved();

private:
    static std::string UnsavedText(const WriteFailure& e);

    TMemo* memo_;
    std::function<void(const Listing&)> taken_;
    std::optional<std::string> unsaved_;
};

} // namespace vantorel

#pragma once

// What becomes of the download of a data address once its content has been
// decoded: asked about like any download, refused for being larger than the
// window takes, or failed because it does not decode.

#include "url/data_address.h"

#include <cstddef>
#include <string>

namespace window {

struct DataDownloadStep {
    enum class Action {
        ask,       // the save dialog asks where it goes
        too_large, // refused: the notice says so
        failed,    // the notice says why
        drop,      // nothing more: the window stopped it
    };
    Action action = Action::drop;
    std::string line;   // for the log; empty for none
    std::string reason; // for `failed`, shown over the page
};

// `name` is the cleaned name the download is offered under; `limit` the
// most bytes it may have.
DataDownloadStep decide_data_download(const url::DecodedData& decoded, const std::string& name, std::size_t limit);

// A size as the log and the notice give it: "64 MiB", "512 KiB", "100 bytes".
std::string size_text(std::size_t bytes);

} // namespace window

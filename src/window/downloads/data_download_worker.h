#pragma once

// The slow steps of a data address's download, kept off the UI thread:
// decoding its content (tens of megabytes of text) and writing the file. One
// background thread does them in turn; each answer comes back on the UI
// thread, and none once this is gone.

#include "platform/background_worker.h"
#include "url/data_address.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace window {

// Hands work to the UI thread (AppHandle::post_to_ui).
using PostToUi = std::function<void(std::function<void()>)>;

class DataDownloadWorker {
public:
    explicit DataDownloadWorker(PostToUi post) : worker_("data download", std::move(post)) {}
    DataDownloadWorker(const DataDownloadWorker&) = delete;
    DataDownloadWorker& operator=(const DataDownloadWorker&) = delete;

    // Decodes the content of the data address `text`, at most `limit` bytes
    // of it. False when it could not be handed to the worker.
    bool decode(std::string text, std::size_t limit, std::function<void(url::DecodedData)> on_decoded);
    // Writes `bytes` into the new file `file`; the answer is an error text,
    // or nothing once it is written.
    bool write(std::string bytes, std::filesystem::path file, std::function<void(std::optional<std::string>)> on_written);
    // Stops what is under way, waits for it, and drops every answer still to
    // come.
    void stop();

private:
    platform::BackgroundWorker worker_;
};

} // namespace window

/*
 * Runs decoding and file writing as jobs on one background worker, which carries each result back
 * to the caller's callback. Each job takes its input over by value, so nothing of the caller's has
 * to outlive the call.
 */
#include "window/downloads/data_download_worker.h"

#include "window/downloads/new_file.h"

namespace window {

bool DataDownloadWorker::decode(std::string text, std::size_t limit, std::function<void(url::DecodedData)> on_decoded)
{
    return worker_.post([this, text = std::move(text), limit, on_decoded = std::move(on_decoded)](std::stop_token stop) {
        auto address = url::split_data_address(text);
        // Text that does not split as a data address is answered as malformed, so the callback
        // still hears of it.
        url::DecodedData decoded = address ? url::decode_data_content(*address, limit, stop) : url::DecodedData(url::DataMalformed {});
        // A decode that was stopped may have ended early, so its result is dropped, not answered.
        if (stop.stop_requested())
            return;
        worker_.answer([on_decoded, decoded = std::move(decoded)]() mutable { on_decoded(std::move(decoded)); });
    });
}

bool DataDownloadWorker::write(std::string bytes, std::filesystem::path file, std::function<void(std::optional<std::string>)> on_written)
{
    return worker_.post([this, bytes = std::move(bytes), file = std::move(file), on_written = std::move(on_written)](std::stop_token stop) {
        auto error = write_new_file(file, bytes, stop);
        if (stop.stop_requested())
            return;
        worker_.answer([on_written, error = std::move(error)] { on_written(error); });
    });
}

void DataDownloadWorker::stop()
{
    worker_.stop();
}

} // namespace window

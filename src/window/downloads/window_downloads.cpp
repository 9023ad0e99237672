#include "window/downloads/window_downloads.h"

#include "platform/callback_guard.h"
#include "window/downloads/data_download_step.h"
#include "window/downloads/download_failure.h"
#include "window/downloads/download_name.h"
#include "window/downloads/file_placement.h"
#include "platform/gtk/glib_holders.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <variant>
#include <vector>

namespace window {

struct WindowDownloads::Transfer {
    platform::GObjectPtr<WebKitDownload> download;
    std::string link_name;               // the link's download attribute, if any
    std::optional<std::size_t> data_size; // a data link's bytes, made a blob
    std::string name;                    // the cleaned suggested name
    std::filesystem::path target;        // what the user chose
    std::filesystem::path temporary;     // where WebKit writes
    bool replace_confirmed = false;      // the target existed when chosen
    bool cancelled = false;              // by the user or by us: no failure line
    bool failed = false;
    std::filesystem::path scratch;       // a private folder for a cancelled one
    std::vector<platform::SignalConnection> connections;

    ~Transfer()
    {
        std::error_code ignored;
        if (!scratch.empty())
            std::filesystem::remove_all(scratch, ignored);
    }
};

struct WindowDownloads::DataTransfer {
    std::string name;                // the cleaned suggested name
    bool decoding = true;
    std::string bytes;               // decoded, until handed to the writer
    std::size_t size = 0;
    std::filesystem::path target;    // what the user chose
    std::filesystem::path temporary; // where the writer writes
    bool replace_confirmed = false;  // the target existed when chosen
};

namespace {

// A name in `folder` that is free now; WebKit refuses to write if it is
// taken by the time it starts (overwrite is off).
std::filesystem::path temporary_next_to(const std::filesystem::path& target)
{
    platform::GCharHolder random(g_uuid_string_random());
    return target.parent_path() / temporary_download_name(target.filename().string(), std::string(random.get()).substr(0, 8));
}

void remove_quietly(const std::filesystem::path& path)
{
    if (path.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    // WebKit's own intermediate file, should it leave one behind.
    std::filesystem::remove(path.string() + ".wkdownload", ignored);
}

// What could be checked of a finished download: the problem that makes it
// no download, or what its length was checked against.
struct LengthCheck {
    std::optional<std::string> problem;
    std::string checked;
    std::uintmax_t size = 0; // what was written
};

// WebKit reports a download whose connection ended early as finished. Where
// the server announced the length of the bytes as they arrive, that tells;
// a chunked or compressed body has no such length (a compressed one is
// announced at its compressed length), and WebKit's end of the transfer is
// all there is.
LengthCheck check_length(WebKitDownload* download, const std::filesystem::path& written)
{
    WebKitURIResponse* response = webkit_download_get_response(download);
    guint64 expected = response ? webkit_uri_response_get_content_length(response) : 0;
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* encoding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    bool compressed = encoding && g_ascii_strcasecmp(encoding, "identity") != 0;
    std::error_code error;
    auto size = std::filesystem::file_size(written, error);
    if (error)
        return { "the downloaded file is missing", {} };
    std::string bytes = std::to_string(size) + " bytes";
    if (compressed)
        return { std::nullopt, bytes + ", compressed: length not checked", size };
    if (expected == 0)
        return { std::nullopt, bytes + ", no length announced: not checked", size };
    if (size != expected)
        return { "the connection ended after " + std::to_string(size) + " of " + std::to_string(expected) + " bytes", {}, size };
    return { std::nullopt, bytes + ", the announced length", size };
}

// The file the user chose to replace goes to the desktop's trash, where it
// can be had back: nothing the window cannot check is allowed to destroy it.
std::optional<std::string> move_to_trash(const std::filesystem::path& path)
{
    auto file = platform::GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    platform::ErrorHolder error;
    if (g_file_trash(file.get(), nullptr, error.out()))
        return std::nullopt;
    return error.message();
}

std::string as_destination(const std::filesystem::path& path)
{
    // The 4.1 API takes the destination as a file URI.
    platform::GCharHolder uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? uri.get() : path.string();
}

} // namespace

WindowDownloads::WindowDownloads(WebKitWebContext* context, WebKitWebView* web_view, GtkWindow* parent,
    const WindowSettings& settings, WindowGuard& guard, WindowLog& log, CommittedPage committed_page,
    DownloadNotice& notice, CloseKeys close_keys, PostToUi post_to_ui)
    : web_view_(web_view)
    , parent_(parent)
    , guard_(guard)
    , log_(log)
    , committed_page_(std::move(committed_page))
    , notice_(notice)
    , one_dialog_at_a_time_(settings.one_save_dialog_at_a_time)
    , temporary_prefix_(settings.temporary_prefix)
    , chooser_(desktop_save_dialog(settings.texts.save_title, std::move(close_keys)))
    , data_limit_(settings.data_download_limit)
    , data_worker_(std::move(post_to_ui))
{
    started_ = platform::connect(context, "download-started", &on_started, this);
}

WindowDownloads::~WindowDownloads()
{
    *alive_ = false;
    // Downloads still running end with the window; none leaves a file.
    data_worker_.stop();
    if (data_)
        remove_quietly(data_->temporary);
    auto open = std::move(transfers_);
    for (auto& [download, transfer] : open) {
        transfer->connections.clear();
        webkit_download_cancel(download);
        remove_quietly(transfer->temporary);
    }
}

WindowDownloads::Transfer* WindowDownloads::find(WebKitDownload* download)
{
    auto it = transfers_.find(download);
    return it == transfers_.end() ? nullptr : it->second.get();
}

void WindowDownloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) noexcept
{
    auto* self = static_cast<WindowDownloads*>(data);
    platform::guard_callback("download", [&] { self->start(download); });
}

namespace {

// Clicks a page can pile up before WebKit starts their downloads, and the
// activations remembered as having started one.
constexpr std::size_t most_expected = 16;
constexpr std::size_t most_started = 64;

} // namespace

void WindowDownloads::expect_link(
    std::string address, std::string suggested_name, std::uint64_t gesture, std::optional<std::size_t> data_size)
{
    if (expected_links_.size() >= most_expected)
        expected_links_.pop_front();
    expected_links_.push_back({ std::move(address), std::move(suggested_name), gesture, data_size });
}

void WindowDownloads::note_blob_navigation(std::string address, kestrum_desktop::NavigationSource source)
{
    if (blob_navigations_.size() >= most_expected)
        blob_navigations_.pop_front();
    blob_navigations_.emplace_back(std::move(address), source);
}

bool WindowDownloads::awaiting_link(std::uint64_t gesture) const
{
    if (gesture == 0 || std::find(started_gestures_.begin(), started_gestures_.end(), gesture) != started_gestures_.end())
        return false;
    return std::any_of(expected_links_.begin(), expected_links_.end(), [&](const ExpectedLink& link) { return link.gesture == gesture; });
}

void WindowDownloads::start(WebKitDownload* download)
{
    // The context is shared: other windows' downloads are theirs.
    if (webkit_download_get_web_view(download) != web_view_ || find(download))
        return;
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto address = uri ? url::parse(uri) : std::nullopt;
    if (!address) {
        webkit_download_cancel(download);
        return;
    }
    // The latest: WebKit downloads the last navigation it was asked for.
    auto link = std::find_if(expected_links_.rbegin(), expected_links_.rend(), [&](const auto& expected) { return expected.address == uri; });
    if (!offered(*address, uri, link != expected_links_.rend())) {
        webkit_download_cancel(download);
        return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->download = platform::GObjectPtr<WebKitDownload>::retain(download);
    transfer->connections.push_back(platform::connect(download, "decide-destination", &on_decide_destination, this));
    transfer->connections.push_back(platform::connect(download, "failed", &on_failed, this));
    transfer->connections.push_back(platform::connect(download, "finished", &on_finished, this));
    if (link != expected_links_.rend()) {
        ExpectedLink expected = std::move(*link);
        expected_links_.erase(std::next(link).base());
        transfer->link_name = std::move(expected.name);
        transfer->data_size = expected.data_size;
        if (expected.gesture != 0) {
            // The activation's one download has started already.
            if (std::find(started_gestures_.begin(), started_gestures_.end(), expected.gesture) != started_gestures_.end()) {
                webkit_download_cancel(download);
                return;
            }
            std::erase_if(expected_links_, [&](const ExpectedLink& other) { return other.gesture == expected.gesture; });
            if (started_gestures_.size() >= most_started)
                started_gestures_.pop_front();
            started_gestures_.push_back(expected.gesture);
        }
    }
    transfers_[download] = std::move(transfer);
}

// A blob the page went to is judged as a link clicked from there; a link's
// download was judged as the link was clicked; any other is judged now.
bool WindowDownloads::offered(const url::Url& address, std::string_view uri, bool clicked_link)
{
    auto navigation = std::find_if(blob_navigations_.rbegin(), blob_navigations_.rend(), [&](const auto& noted) { return noted.first == uri; });
    if (navigation != blob_navigations_.rend()) {
        kestrum_desktop::NavigationSource source = navigation->second;
        blob_navigations_.erase(std::next(navigation).base());
        return guard_.download_link(address, committed_page_(), source);
    }
    return clicked_link || guard_.download(address, committed_page_());
}

gboolean WindowDownloads::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) noexcept
{
    auto* self = static_cast<WindowDownloads*>(data);
    platform::guard_callback("download", [&] {
        if (auto* transfer = self->find(download))
            self->decide(*transfer, !transfer->link_name.empty() ? transfer->link_name : suggested ? suggested : "");
        else
            webkit_download_cancel(download);
    });
    // Always handled here: WebKit never picks a place on its own.
    return TRUE;
}

bool WindowDownloads::ask(const std::string& name, SaveLocationAnswer answer)
{
    if (one_dialog_at_a_time_ && dialogs_open_ > 0) {
        // One question at a time: a second download is not queued behind it.
        log_.line("download cancelled " + name);
        return false;
    }
    ++dialogs_open_;
    std::weak_ptr<bool> alive = alive_;
    chooser_->choose(parent_, default_download_folder(), name,
        [this, alive, answer = std::move(answer)](std::optional<std::filesystem::path> path) {
            if (alive.expired())
                return;
            --dialogs_open_;
            answer(std::move(path));
        });
    return true;
}

void WindowDownloads::decide(Transfer& transfer, const std::string& suggested)
{
    transfer.name = clean_download_name(suggested);
    WebKitDownload* download = transfer.download.get();
    if (transfer.data_size && too_large_for_data(download)) {
        transfer.cancelled = true;
        webkit_download_cancel(download);
        return;
    }
    if (!ask(transfer.name, [this, download](std::optional<std::filesystem::path> path) { chosen(download, std::move(path)); })) {
        transfer.cancelled = true;
        webkit_download_cancel(download);
    }
}

bool WindowDownloads::too_large_for_data(WebKitDownload* download)
{
    // What WebKit has of the blob is what it will write.
    WebKitURIResponse* response = webkit_download_get_response(download);
    guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
    if (length <= data_limit_)
        return false;
    Transfer* transfer = find(download);
    const std::string name = transfer ? transfer->name : std::string("download");
    DataDownloadStep step = decide_data_download(url::DataTooLarge {}, name, data_limit_);
    log_.line(step.line);
    notice_.too_large(name, size_text(data_limit_));
    return true;
}

void WindowDownloads::chosen(WebKitDownload* download, std::optional<std::filesystem::path> path)
{
    Transfer* transfer = find(download);
    if (!transfer)
        return;
    if (!path) {
        transfer->cancelled = true;
        log_.line("download cancelled " + transfer->name);
        // WebKit waits for a destination once asked, and cancelling before
        // it has one crashes it later. It gets one in a private folder and
        // is cancelled as soon as it has created it; the folder goes when
        // the download ends.
        platform::ErrorHolder error;
        platform::GCharHolder scratch(g_dir_make_tmp((temporary_prefix_ + "cancelled-XXXXXX").c_str(), error.out()));
        if (!scratch) {
            webkit_download_cancel(download);
            return;
        }
        transfer->scratch = scratch.get();
        transfer->connections.push_back(platform::connect(download, "created-destination", &on_created_destination, this));
        webkit_download_set_destination(download, as_destination(transfer->scratch / "cancelled").c_str());
        return;
    }
    std::error_code error;
    transfer->target = *path;
    transfer->replace_confirmed = std::filesystem::exists(std::filesystem::symlink_status(*path, error));
    transfer->temporary = temporary_next_to(*path);
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, as_destination(transfer->temporary).c_str());
}

void WindowDownloads::on_created_destination(WebKitDownload* download, gchar*, gpointer) noexcept
{
    platform::guard_callback("download", [&] { webkit_download_cancel(download); });
}

void WindowDownloads::on_failed(WebKitDownload* download, GError* error, gpointer data) noexcept
{
    auto* self = static_cast<WindowDownloads*>(data);
    platform::guard_callback("download", [&] {
        if (auto* transfer = self->find(download))
            self->failed(*transfer, error);
    });
}

void WindowDownloads::failed(Transfer& transfer, const GError* error)
{
    transfer.failed = true;
    remove_quietly(transfer.temporary);
    bool by_user = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    if (transfer.cancelled)
        return;
    if (by_user) {
        log_.line("download cancelled " + (transfer.name.empty() ? std::string("download") : transfer.name));
        return;
    }
    report_failure(download_failure_reason(error && error->message ? error->message : "",
        error ? g_quark_to_string(error->domain) : "", error ? error->code : 0));
}

void WindowDownloads::report_failure(const std::string& given)
{
    const std::string reason = given.empty() ? "unknown error" : given;
    log_.line("download failed: " + reason);
    notice_.failed(reason);
}

void WindowDownloads::on_finished(WebKitDownload* download, gpointer data) noexcept
{
    auto* self = static_cast<WindowDownloads*>(data);
    platform::guard_callback("download", [&] { self->finished(download); });
}

void WindowDownloads::finished(WebKitDownload* download)
{
    auto it = transfers_.find(download);
    if (it == transfers_.end())
        return;
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    transfers_.erase(it);
    if (transfer->failed || transfer->cancelled || transfer->temporary.empty()) {
        remove_quietly(transfer->temporary);
        return;
    }
    LengthCheck length = check_length(download, transfer->temporary);
    if (length.problem) {
        remove_quietly(transfer->temporary);
        report_failure(*length.problem);
        return;
    }
    std::string checked = length.checked;
    // A data link's blob is its decoded bytes.
    if (transfer->data_size && length.size == *transfer->data_size)
        checked = std::to_string(length.size) + " bytes, the decoded length";
    place(transfer->temporary, transfer->target, transfer->replace_confirmed, checked);
}

void WindowDownloads::place(const std::filesystem::path& temporary, const std::filesystem::path& target,
    bool replace_confirmed, const std::string& checked)
{
    // Only the file that was there when the user confirmed is replaced; one
    // that appears later is never overwritten.
    std::error_code error;
    Placed placed { target, {}, false };
    if (replace_confirmed && std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
        auto result = place_replacing(temporary, target, &move_to_trash);
        if (auto* problem = std::get_if<std::string>(&result)) {
            remove_quietly(temporary);
            report_failure(*problem);
            return;
        }
        placed = std::get<Placed>(std::move(result));
    } else if (auto problem = move_without_replacing(temporary, target)) {
        remove_quietly(temporary);
        report_failure(*problem);
        return;
    }
    log_.line("download saved " + placed.path.string() + " (" + checked + (placed.how.empty() ? "" : "; " + placed.how) + ")");
    if (placed.kept_both)
        notice_.saved_beside(placed.path, target);
    else
        notice_.saved(placed.path);
}

bool WindowDownloads::decoding_data() const { return data_ && data_->decoding; }

void WindowDownloads::download_data(std::string text, const std::string& suggested_name)
{
    std::string name = clean_download_name(suggested_name);
    if (data_) {
        // One at a time: each holds up to the limit in memory.
        log_.line("download cancelled " + name);
        return;
    }
    data_ = std::make_unique<DataTransfer>();
    data_->name = name;
    if (!data_worker_.decode(std::move(text), data_limit_, [this](url::DecodedData decoded) { data_decoded(std::move(decoded)); })) {
        data_.reset();
        report_failure("no thread to decode " + name + " on");
    }
}

void WindowDownloads::data_decoded(url::DecodedData decoded)
{
    if (!data_)
        return;
    data_->decoding = false;
    DataDownloadStep step = decide_data_download(decoded, data_->name, data_limit_);
    if (!step.line.empty())
        log_.line(step.line);
    switch (step.action) {
    case DataDownloadStep::Action::ask:
        data_->bytes = std::get<std::string>(std::move(decoded));
        data_->size = data_->bytes.size();
        if (!ask(data_->name, [this](std::optional<std::filesystem::path> path) { data_chosen(std::move(path)); }))
            data_.reset();
        return;
    case DataDownloadStep::Action::too_large:
        notice_.too_large(data_->name, size_text(data_limit_));
        break;
    case DataDownloadStep::Action::failed:
        notice_.failed(step.reason);
        break;
    case DataDownloadStep::Action::drop:
        break;
    }
    data_.reset();
}

void WindowDownloads::data_chosen(std::optional<std::filesystem::path> path)
{
    if (!data_)
        return;
    if (!path) {
        log_.line("download cancelled " + data_->name);
        data_.reset();
        return;
    }
    std::error_code error;
    data_->target = *path;
    data_->replace_confirmed = std::filesystem::exists(std::filesystem::symlink_status(*path, error));
    data_->temporary = temporary_next_to(*path);
    if (!data_worker_.write(std::move(data_->bytes), data_->temporary,
            [this](std::optional<std::string> failure) { data_written(std::move(failure)); })) {
        data_.reset();
        report_failure("no thread to write it on");
    }
}

void WindowDownloads::data_written(std::optional<std::string> error)
{
    if (!data_)
        return;
    auto transfer = std::move(data_);
    if (error) {
        remove_quietly(transfer->temporary);
        report_failure(*error);
        return;
    }
    place(transfer->temporary, transfer->target, transfer->replace_confirmed,
        std::to_string(transfer->size) + " bytes, the decoded length");
}

} // namespace window

#pragma once

// The downloads of one window. A download is offered only when the window's
// guard allows it; the user picks the place in the save dialog (where the
// settings want one dialog at a time, a download that arrives while one is
// open is cancelled). WebKit writes into a temporary file next to the
// chosen one, which replaces the chosen file only once complete; a
// cancelled or failed download leaves every file as it was and no partial
// file.
//
// A download link's navigation becomes WebKit's download of what it was
// navigating to (a blob the page revokes at once is still had), offered
// under the link's suggested name; WebKit writes it to the file as it
// arrives. A data link's bytes come so too, as a blob the page made of them,
// up to the settings' limit. A data address the page could not read is
// downloaded by the window itself: its content is decoded and
// written off the UI thread, up to the settings' limit, one at a time
// (another that comes meanwhile is cancelled), and then put in place like
// WebKit's.

#include "window/downloads/data_download_worker.h"
#include "window/downloads/download_notice.h"
#include "platform/gtk/gobject_ptr.h"
#include "window/downloads/save_location_chooser.h"
#include "platform/gtk/signal_connection.h"
#include "window/navigation/window_guard.h"
#include "window/window_log.h"
#include "window/window_settings.h"
#include "guard/navigation_source.h"
#include "url/url.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace window {

// The window's committed page, if any.
using CommittedPage = std::function<std::optional<url::Url>()>;

class WindowDownloads {
public:
    // `guard` and `log` outlive this object.
    WindowDownloads(WebKitWebContext* context, WebKitWebView* web_view, GtkWindow* parent,
        const WindowSettings& settings, WindowGuard& guard, WindowLog& log, CommittedPage committed_page, DownloadNotice& notice,
        CloseKeys close_keys, PostToUi post_to_ui);
    ~WindowDownloads();
    WindowDownloads(const WindowDownloads&) = delete;
    WindowDownloads& operator=(const WindowDownloads&) = delete;

    void set_chooser(std::shared_ptr<SaveLocationChooser> chooser) { chooser_ = std::move(chooser); }

    // WebKit is about to download `address` (WebKit's text of it) for a
    // download link: offered under the page's `suggested_name` when it has
    // one. With `data_size`, it is the blob of a data link's bytes, and
    // held to the settings' limit for data addresses.
    // `gesture` is the user's activation it answers (NavigationSource).
    void expect_link(std::string address, std::string suggested_name, std::uint64_t gesture,
        std::optional<std::size_t> data_size = std::nullopt);
    // A link's download was granted to the user's activation `gesture` and
    // WebKit has not started it yet. Whichever link download of one
    // activation starts first is its one download; any other is cancelled
    // as it starts.
    bool awaiting_link(std::uint64_t gesture) const;
    // The window's page goes to the blob `address` (WebKit's text of it):
    // should WebKit make a download of it (a download link the page never
    // put in its document, which no click of it reaches), it is judged as
    // a download link clicked from `source`.
    void note_blob_navigation(std::string address, kestrum_desktop::NavigationSource source);
    // Downloads the content of the data address `text` (the whole address),
    // offered under the page's `suggested_name`.
    void download_data(std::string text, const std::string& suggested_name);
    // A data address's content is being decoded.
    bool decoding_data() const;

private:
    struct Transfer;
    struct DataTransfer;

    static void on_started(WebKitWebContext*, WebKitDownload*, gpointer self) noexcept;
    static gboolean on_decide_destination(WebKitDownload*, gchar* suggested, gpointer self) noexcept;
    static void on_created_destination(WebKitDownload*, gchar* destination, gpointer self) noexcept;
    static void on_failed(WebKitDownload*, GError* error, gpointer self) noexcept;
    static void on_finished(WebKitDownload*, gpointer self) noexcept;

    void start(WebKitDownload* download);
    // Whether WebKit's download of `address` (`uri`, WebKit's text of it)
    // is offered; `clicked_link`: a download link's, judged already.
    bool offered(const url::Url& address, std::string_view uri, bool clicked_link);
    void decide(Transfer& transfer, const std::string& suggested);
    // A data link's blob is larger than the limit: refused, and said so.
    bool too_large_for_data(WebKitDownload* download);
    // Asks where `name` goes, unless only one dialog may be open and one is:
    // then false, and the download is to be cancelled.
    bool ask(const std::string& name, SaveLocationAnswer answer);
    void chosen(WebKitDownload* download, std::optional<std::filesystem::path> path);
    void data_decoded(url::DecodedData decoded);
    void data_chosen(std::optional<std::filesystem::path> path);
    void data_written(std::optional<std::string> error);
    // A finished file goes from `temporary` to `target` (whose file the user
    // confirmed replacing, if `replace_confirmed`); logged with `checked`,
    // what was checked of it, and said over the page.
    void place(const std::filesystem::path& temporary, const std::filesystem::path& target, bool replace_confirmed,
        const std::string& checked);
    void failed(Transfer& transfer, const GError* error);
    void finished(WebKitDownload* download);
    // Logged, and said over the page.
    void report_failure(const std::string& reason);
    Transfer* find(WebKitDownload* download);

    WebKitWebView* web_view_;
    GtkWindow* parent_;
    WindowGuard& guard_;
    WindowLog& log_;
    CommittedPage committed_page_;
    DownloadNotice& notice_;
    bool one_dialog_at_a_time_;
    std::string temporary_prefix_;
    std::shared_ptr<SaveLocationChooser> chooser_;
    int dialogs_open_ = 0;
    std::size_t data_limit_;
    std::map<WebKitDownload*, std::unique_ptr<Transfer>> transfers_;
    // Links' downloads WebKit has yet to start.
    struct ExpectedLink {
        std::string address;
        std::string name;
        std::uint64_t gesture = 0;
        std::optional<std::size_t> data_size;
    };
    std::deque<ExpectedLink> expected_links_;
    // Activations whose link download has started, the latest last.
    std::deque<std::uint64_t> started_gestures_;
    std::deque<std::pair<std::string, kestrum_desktop::NavigationSource>> blob_navigations_;
    std::unique_ptr<DataTransfer> data_; // the data address under way, if any
    platform::SignalConnection started_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    DataDownloadWorker data_worker_;
};

} // namespace window

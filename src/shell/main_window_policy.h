#pragma once

// The main window's policy: the guard's rules for its navigations, new
// windows, downloads, permissions and reloads, the log lines of its pages,
// the error card for a workbench that cannot be reached, bringing a dead
// page back, and the window state kept between runs.

#include "guard/one_hand_off_per_gesture.h"
#include "guard/pop_up_notice.h"
#include "window/navigation/once_per_page.h"
#include "window/app/application.h"
#include "shell/shell.h"
#include "shell/window_notices.h"
#include "shell/window_state_saver.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kestrum_desktop {

class MainWindowPolicy final : public window::WindowPolicy {
public:
    // The window's state is saved into `state_file` when there is one;
    // `state_note` (why the saved state was not used) waits for the log.
    MainWindowPolicy(window::AppHandle app, std::optional<std::filesystem::path> state_file, std::string state_note);

    bool allow_navigation(const url::Url& address, kestrum_desktop::NavigationSource source) override;
    void new_window_refused(const url::Url& address, kestrum_desktop::NavigationSource source) override;
    void pop_up_dropped() override;
    void page_load(window::Window& window, const url::Url& address, window::PageLoadEvent event) override;
    void page_process_ended(window::Window& window, window::PageProcessEnd end) override;
    bool load_failed(window::Window& window, const url::Url& address, const std::string& reason) override;
    void bad_page_answer(window::Window& window, const url::Url& address, const window::BadPageAnswer& answer) override;
    void page_still_arriving(window::Window& window, const url::Url& address) override;
    bool may_reload(const url::Url& address) override;
    bool grant_permission(const kestrum_desktop::PermissionRequest& request) override;
    bool allow_download(const url::Url& download, const std::optional<url::Url>& page) override;
    bool download_link(const kestrum_desktop::DownloadLinkAddress& address, const std::optional<url::Url>& page,
        kestrum_desktop::NavigationSource source) override;
    void request_filter_failed(window::Window& window, const std::string& reason) override;
    void state_changed(const window::WindowState& state) override;

private:
    bool carried_out(const GuardVerdict& verdict, const kestrum_desktop::NavigationSource& source);
    // Shows `notice` in the window's notice bar, once per page for its key.
    void tell(const PopUpNotice& notice);

    window::AppHandle app_;
    std::shared_ptr<Shell> shell_;
    std::string asset_scheme_;
    WindowNotices notices_;
    window::OncePerPage told_; // what the notice bar said on this page
    // The committed page is the program's own (the splash).
    bool own_page_ = true;
    OneHandOffPerGesture hand_offs_;
    // One download per activation, apart from the hand-offs.
    OneHandOffPerGesture downloads_;
    // Goes with the policy, which goes with the window's settings: the
    // window's last state, reported as it closes, is written first.
    std::unique_ptr<WindowStateSaver> saver_;
};

} // namespace kestrum_desktop

/*
 * Fills the window settings with callbacks that share one Shell, one pending note and one state
 * saver, which they keep alive by capturing them. Loading the saved state yields both the state
 * and a note. Whichever of the state-change and page-load callbacks first finds the log open
 * writes that note. A page-load hook that is already set is wrapped, not replaced.
 */
#include "shell/main_window_conventions.h"

#include "guard/permission_policy.h"
#include "shell/deferred_log_line.h"
#include "shell/shell.h"
#include "shell/window_state_file.h"
#include "shell/window_state_saver.h"

#include <memory>

namespace kestrum_desktop {

namespace {

    // Reads the path under the launch lock and returns it by value, so the caller writes to the
    // log after the lock is released. Gives nullopt until a launch is stored.
    std::optional<std::filesystem::path> log_path_if_open(Shell& shell)
    {
        auto launch = shell.launch.lock();
        if (!launch->has_value())
            return std::nullopt;
        return (*launch)->log_path;
    }

    platform::WindowTexts chinese_texts()
    {
        platform::WindowTexts texts;
        texts.find_placeholder = "在页面中查找";
        texts.find_matches = "{} 个匹配";
        texts.find_no_match = "无匹配";
        texts.leave_title = "要离开工作台吗？";
        texts.leave_detail = "工作台中可能有尚未保存的更改，离开后将会丢失。";
        texts.stay = "留下(_S)";
        texts.leave = "离开(_L)";
        texts.save_title = "保存";
        return texts;
    }

} // namespace

void add_window_conventions(platform::WindowSettings& settings, const platform::AppHandle& app)
{
    auto shell = app.state<Shell>();
    std::optional<std::filesystem::path> state_file;
    if (auto data_dir = app.paths().app_data_dir())
        state_file = *data_dir / window_state_file_name;

    auto loaded = state_file ? load_window_state(*state_file)
                             : LoadedWindowState { std::nullopt, "window state: no data folder, using defaults" };
    settings.saved_state = loaded.state;
    // The window opens before the log does; the note waits for it.
    auto note = std::make_shared<DeferredLogLine>(std::move(loaded.note));

    // The saver lives as long as the window's settings: the window's last
    // state, reported as it closes, is written before the window is gone.
    std::shared_ptr<WindowStateSaver> saver;
    // Without a state file the saver stays null, and a state change then only flushes the note.
    if (state_file)
        saver = std::make_shared<WindowStateSaver>(*state_file, [shell](const std::string& error) {
            if (auto log_path = log_path_if_open(*shell))
                write_log_line(*log_path, "window state: not saved (" + error + ")");
        });
    settings.on_state_changed = [shell, saver, note](const platform::WindowState& state) {
        note->flush(log_path_if_open(*shell));
        if (saver)
            saver->save(state);
    };
    // The capture moves the earlier hook out before the assignment overwrites it; the new hook
    // calls it after the flush, if there was one.
    settings.on_page_load = [shell, note, page_loaded = std::move(settings.on_page_load)](
                                platform::Window& window, const url::Url& address, platform::PageLoadEvent event) {
        note->flush(log_path_if_open(*shell));
        if (page_loaded)
            page_loaded(window, address, event);
    };
    // The splash page has nothing to reload; a reload would only restart its clock.
    settings.may_reload = [](const url::Url& address) { return is_workbench_page(address); };
    // The path is looked up at each request, so a log opened later is still found.
    settings.on_permission_request = [shell](const platform::PermissionRequest& request) {
        return decide_permission(request, log_path_if_open(*shell));
    };
    settings.texts = chinese_texts();
}

} // namespace kestrum_desktop

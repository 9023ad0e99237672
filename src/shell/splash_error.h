#pragma once

#include "window/app/application.h"
#include "splash/splash_state.h"

#include <string>

namespace kestrum_desktop {

inline constexpr const char* page_process_failure_text = "页面进程反复意外退出。";
// A page that WebKit ended twice for its memory.
inline constexpr const char* page_memory_failure_text = "工作台页面占用的内存超出上限，已被结束。";
// Followed by the reason.
inline constexpr const char* request_filter_failure_text = "无法准备窗口的请求过滤：";

// UI thread. Shows the splash page's error card `card` with `text` and the
// log path, whatever the window shows now: logs "error: <text>" while the
// log is open, stores the error state, and sends the main window back to the
// splash page, which asks for that state when it loads.
void show_splash_error(const window::AppHandle& app, ErrorCard card, const std::string& text);

} // namespace kestrum_desktop

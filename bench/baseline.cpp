// The least GTK 3 + WebKitGTK 4.1 program that shows one page in a
// 1320×880 window: the yardstick kestrum-desktop is measured against.
//
//   kestrum-bench-baseline [--log FILE] [--sandbox] [ADDRESS]
//
// Without ADDRESS it shows the splash page: the files of the splash
// folder (KESTRUM_SPLASH_DIR, else the source tree's splash/), read once
// at start and served uncompressed under kestrum://localhost/, so the
// page is the one the desktop shell shows. With ADDRESS it loads that.
//
// With --log, each finished load appends "page loaded ADDRESS" to FILE;
// for an ADDRESS it then runs the shell's render check and appends its
// answer ("workbench rendered"). The bench watches this file the way it
// watches the shell's own log.
//
// Like the shell it picks the shared-memory renderer when the machine has
// no GPU render node, and it closes its window on SIGTERM. With --sandbox
// its page processes run in WebKit's sandbox, as the shell's do wherever
// bubblewrap works; the bench passes it when the shell's log says so.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#ifndef KESTRUM_SPLASH_DIR
#define KESTRUM_SPLASH_DIR "splash"
#endif

namespace {

const char* log_file = nullptr;
std::map<std::string, std::string> splash_files; // "/index.html" -> bytes

// The same test as the shell's: without a render node, no DMA-BUF renderer.
void choose_renderer()
{
    if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"))
        return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().starts_with("renderD"))
            return;
    }
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

// One open-append-write-close per line, as the shell writes its log.
void log_line(const std::string& text)
{
    if (!log_file)
        return;
    int fd = open(log_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    std::string line = text + "\n";
    if (write(fd, line.data(), line.size()) < 0)
        std::perror("log");
    close(fd);
}

bool read_splash(const std::filesystem::path& folder)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        splash_files["/" + entry.path().filename().string()]
            = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return !ec && splash_files.contains("/index.html");
}

const char* content_type(const std::string& path)
{
    for (auto [ending, type] : { std::pair { ".html", "text/html" }, { ".css", "text/css" },
             { ".js", "text/javascript" }, { ".svg", "image/svg+xml" }, { ".png", "image/png" } })
        if (path.ends_with(ending))
            return type;
    return "application/octet-stream";
}

void serve_splash(WebKitURISchemeRequest* request, gpointer)
{
    auto file = splash_files.find(webkit_uri_scheme_request_get_path(request));
    if (file == splash_files.end()) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(file->second.data(), gssize(file->second.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, gint64(file->second.size()), content_type(file->first));
    g_object_unref(stream);
}

void on_render_check(GObject* view, GAsyncResult* result, gpointer)
{
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    char* text = value ? jsc_value_to_string(value) : nullptr;
    log_line(text ? text : "render check failed");
    g_free(text);
    if (value)
        g_object_unref(value);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer check_render)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    log_line(std::string("page loaded ") + webkit_web_view_get_uri(view));
    if (check_render)
        webkit_web_view_evaluate_javascript(view,
            "document.getElementById('new-chat') ? 'workbench rendered' : 'unexpected page'", -1, nullptr, nullptr,
            nullptr, on_render_check, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    const char* address = nullptr;
    bool sandboxed = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc)
            log_file = argv[++i];
        else if (std::strcmp(argv[i], "--sandbox") == 0)
            sandboxed = true;
        else
            address = argv[i];
    }
    const char* splash_dir = std::getenv("KESTRUM_SPLASH_DIR");
    if (!address && !read_splash(splash_dir ? splash_dir : KESTRUM_SPLASH_DIR)) {
        std::fprintf(stderr, "no splash page in %s\n", splash_dir ? splash_dir : KESTRUM_SPLASH_DIR);
        return 1;
    }

    choose_renderer();
    gtk_init(&argc, &argv);

    WebKitWebContext* context = webkit_web_context_get_default();
    // The shell's choice on this machine, made before any page process starts.
    webkit_web_context_set_sandbox_enabled(context, sandboxed);
    webkit_web_context_register_uri_scheme(context, "kestrum", serve_splash, nullptr, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Kestrum");
    gtk_window_set_default_size(GTK_WINDOW(window), 1320, 880);
    GtkWidget* view = webkit_web_view_new();
    GdkRGBA page = { 0xf7 / 255.0, 0xf7 / 255.0, 0xf5 / 255.0, 1 }; // the shell's background: same first frame
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &page);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), GINT_TO_POINTER(address != nullptr));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_unix_signal_add(SIGTERM, [](gpointer w) -> gboolean { gtk_widget_destroy(GTK_WIDGET(w)); return G_SOURCE_REMOVE; }, window);

    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address ? address : "kestrum://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

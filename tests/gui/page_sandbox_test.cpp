// The page process in WebKit's sandbox, in real WebKit: it has mounts of its
// own in which neither the user's home nor the log exists, and the workbench
// still gets the files the user picks in the chooser.

#include "confinement_support.h"
#include "harness.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "window/window_insides.h"
#include "shell/page_sandbox_check.h"
#include "support/files.h"
#include "support/proc_reading.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace kestrum_test;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
namespace fs = std::filesystem;

namespace {

// The link under /proc names the mount namespace, so two processes share their mounts exactly when
// the texts are equal. The error code keeps an unreadable link from throwing; the result is then
// an empty string.
std::string mount_namespace(pid_t pid)
{
    std::error_code ec;
    return fs::read_symlink(test_support::proc_dir(pid) + "/ns/mnt", ec).string();
}

// A path as the process `pid` sees it.
fs::path seen_by(pid_t pid, const fs::path& path) { return test_support::proc_dir(pid) + "/root" + path.string(); }

// Member order matters: workbench is built from site's path, so site has to come first, and t,
// declared last, is torn down before the server and the directories it uses.
class PageSandbox : public ::testing::Test {
protected:
    // The log path is put in place before the window opens, and each test starts only once the
    // window's content filter is ready.
    void SetUp() override
    {
        kestrum_desktop::EngineLaunch launch;
        launch.log_path = logs.path() / "desktop.log";
        t.shell().launch.replace(launch);
        t.open_main_window();
        ASSERT_TRUE(pump_until([&] { return window::insides(*t.main_window()).content_filter_ready(); }));
    }
    // Replaces the served index.html and then loads the server's root, so a test may call it with
    // whatever body it needs. A failed ASSERT here leaves only this helper; the test itself goes
    // on.
    void load(const std::string& html)
    {
        std::ofstream(site.path() / "index.html") << "<!doctype html><meta charset=utf-8><body>" << html << "</body>";
        t.main_window()->navigate(*url::parse("http://127.0.0.1:" + std::to_string(workbench.port()) + "/"));
        ASSERT_TRUE(t.wait_for_load());
    }
    WebKitWebView* web_view() { return window::insides(*t.main_window()).web_view; }

    TempDir site;
    TempDir logs;
    FixtureServer workbench { { "serve", site.path().string() } };
    TestApp t;
};

TEST_F(PageSandbox, ThePageProcessSeesNeitherTheHomeNorTheLog)
{
    const auto verdict = kestrum_desktop::page_sandbox_verdict();
    EXPECT_EQ(static_cast<bool>(webkit_web_context_get_sandbox_enabled(webkit_web_view_get_context(web_view()))),
        verdict.on);
    // The skip comes after the comparison above, so a machine without the sandbox still checks
    // that the web context agrees with the verdict.
    if (!verdict.on)
        GTEST_SKIP() << "no page sandbox on this machine: " << verdict.reason;

    load("<p id=ready>workbench</p>");
    ASSERT_EQ(t.eval("document.getElementById('ready').textContent"), "\"workbench\"");
    const fs::path home = g_get_home_dir();
    // The process id in the name keeps runs side by side from sharing the file, which lies in the
    // home directory GLib reports and is removed at the end.
    const fs::path planted = home / ".ssh" / ("kestrum-planted-" + std::to_string(::getpid()));
    write_file(planted, "the user's key\n");
    // The log has to exist out here, or its absence inside the page process would prove nothing.
    test_support::write_file(logs.path() / "desktop.log", "a line\n");

    const auto pages = test_support::page_processes_of(0);
    ASSERT_FALSE(pages.empty()) << "no page process found";
    for (pid_t page : pages) {
        SCOPED_TRACE("page process " + std::to_string(page));
        EXPECT_NE(mount_namespace(page), mount_namespace(0));
        // Its root is readable from here: what it lacks, it lacks.
        ASSERT_TRUE(fs::exists(seen_by(page, "/usr/lib")));
        // The counterpart to the next check: the file is there for the test at the same moment as
        // the page process lacks it.
        EXPECT_TRUE(fs::exists(planted));
        EXPECT_FALSE(fs::exists(seen_by(page, planted)));
        EXPECT_FALSE(fs::exists(seen_by(page, home / ".ssh")));
        EXPECT_FALSE(fs::exists(seen_by(page, logs.path() / "desktop.log")));
        EXPECT_FALSE(fs::exists(seen_by(page, site.path())));
    }
    fs::remove(planted);
}

// With or without the sandbox, a file the user picks reaches the page and,
// through it, the workbench.
TEST_F(PageSandbox, AFilePickedInTheChooserIsUploaded)
{
    const fs::path picked = fs::path(g_get_home_dir()) / "Documents" / ("bracket-" + std::to_string(::getpid()) + ".step");
    write_file(picked, "ISO-10303-21; a bracket\n");
    int asked = 0;
    // The plus turns the captureless lambda into the plain function pointer a GObject signal
    // takes, so its state travels through the data pointer. The list of files ends in a null
    // pointer, and returning TRUE tells WebKit the request is handled, so no dialog opens.
    auto answer = +[](WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) noexcept -> gboolean {
        auto* state = static_cast<std::pair<int*, const fs::path*>*>(data);
        ++*state->first;
        const char* files[] = { state->second->c_str(), nullptr };
        webkit_file_chooser_request_select_files(request, files);
        return TRUE;
    };
    // Declared before the connection, so it outlives it: the handler reads this pair through a raw
    // pointer.
    std::pair<int*, const fs::path*> state { &asked, &picked };
    auto connection = platform::connect(web_view(), "run-file-chooser", answer, &state);

    load("<input type=file id=pick style='width:300px;height:60px'>"
         "<script>window.result = null;"
         "document.getElementById('pick').onchange = async e => {"
         "  const file = e.target.files[0];"
         "  try {"
         "    const text = await file.text();"
         "    const sent = await (await fetch('/upload', { method: 'POST', body: file })).text();"
         "    window.result = { name: file.name, text, sent };"
         "  } catch (error) { window.result = { error: String(error) }; }"
         "};</script>");
    ASSERT_TRUE(click_element(t, "pick"));
    // The page sets result on success and in its catch alike, so a failed read or upload ends the
    // wait too; the checks below then find empty values and print the error.
    ASSERT_TRUE(pump_until([&] { return t.eval("window.result") != "null"; }));
    EXPECT_EQ(asked, 1);
    auto result = nlohmann::json::parse(t.eval("window.result"));
    EXPECT_EQ(result.value("name", ""), picked.filename().string()) << result.dump();
    EXPECT_EQ(result.value("text", ""), "ISO-10303-21; a bracket\n") << result.dump();
    // The text is 24 bytes long: 13 up to the semicolon, 10 for the words with their spaces, and
    // the newline.
    EXPECT_EQ(result.value("sent", ""), "24") << result.dump();
    EXPECT_EQ(read_file(site.path() / "uploaded"), "ISO-10303-21; a bracket\n");
    fs::remove(picked);
}

// The page process lays the page out for the printer; the window writes the
// file where the print settings say.
TEST_F(PageSandbox, ThePagePrintsToAFile)
{
    load("<h1>Bracket, revision 3</h1>");
    TempDir out;
    const fs::path pdf = out / "page.pdf";
    auto settings = platform::GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), "Print to File");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + pdf.string()).c_str());
    auto operation = platform::GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(web_view()));
    webkit_print_operation_set_print_settings(operation.get(), settings.get());
    // WebKit emits "finished" after "failed" as well, so waiting for finished covers both
    // outcomes, and error stays empty unless printing failed.
    struct Outcome {
        bool finished = false;
        std::string error;
    } outcome;
    auto on_failed = +[](WebKitPrintOperation*, GError* error, gpointer data) noexcept {
        static_cast<Outcome*>(data)->error = error ? error->message : "failed";
    };
    auto on_finished = +[](WebKitPrintOperation*, gpointer data) noexcept { static_cast<Outcome*>(data)->finished = true; };
    auto failed = platform::connect(operation.get(), "failed", on_failed, &outcome);
    auto finished = platform::connect(operation.get(), "finished", on_finished, &outcome);
    // Prints with the settings given, without a dialog, and returns before the work is done; both
    // handlers are therefore connected beforehand.
    webkit_print_operation_print(operation.get());
    ASSERT_TRUE(pump_until([&] { return outcome.finished; }));
    EXPECT_EQ(outcome.error, "");
    // Waits for the file's content separately from the signal, so that the header is read only
    // once more than 1000 bytes are there.
    ASSERT_TRUE(pump_until([&] { return read_file(pdf).size() > 1000; })) << "no printed file";
    EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-");
}

} // namespace

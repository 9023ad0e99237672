// A window covered by others stops drawing its page and the spinner over
// it, and draws again the moment it shows.

#include "harness.h"

#include "window/window_insides.h"
#include "support/temp_dir.h"

#include <fstream>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <gdk/gdkx.h>

using namespace kestrum_test;

namespace {

// A window over the whole screen, above everything, as another
// application's full-screen window would be.
GtkWidget* cover_the_screen()
{
    GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
    GdkScreen* screen = gdk_screen_get_default();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_default_size(GTK_WINDOW(cover), gdk_screen_get_width(screen), gdk_screen_get_height(screen));
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_move(GTK_WINDOW(cover), 0, 0);
    gtk_widget_show(cover);
    return cover;
}

TEST(Occlusion, ACoveredWindowStopsDrawingItsPageUntilItShowsAgain)
{
    TestApp t;
    auto& parts = window::insides(t.open_main_window());
    GtkWidget* page = parts.page_area();
    GtkWidget* web_view = GTK_WIDGET(parts.web_view);
    const auto& spinner = *parts.spinner;
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(web_view) && spinner.turning(); }));
    EXPECT_TRUE(gtk_widget_get_child_visible(page));

    GtkWidget* cover = cover_the_screen();
    EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_child_visible(page); })) << "fully covered: not drawn";
    EXPECT_FALSE(gtk_widget_get_mapped(web_view));
    EXPECT_FALSE(spinner.turning()) << "the spinner the window draws stops too";
    auto frames = spinner.frames_drawn();
    pump_for(300ms);
    EXPECT_EQ(spinner.frames_drawn(), frames);

    gtk_widget_destroy(cover);
    EXPECT_TRUE(pump_until([&] { return gtk_widget_get_child_visible(page) && gtk_widget_get_mapped(web_view); }))
        << "shown again: drawn again";
    EXPECT_TRUE(pump_until([&] { return spinner.turning() && spinner.frames_drawn() > frames + 5; }));
    // And it still answers.
    EXPECT_EQ(t.eval("1 + 1"), "2");
}

// A window covered as soon as it opens, before its first page could show:
// the workbench it was sent to loads all the same, rather than waiting for
// the splash to be seen.
TEST(Occlusion, AWindowCoveredBeforeItsFirstPageShowsStillGoesOnToTheWorkbench)
{
    TestApp t;
    test_support::TempDir site;
    std::ofstream(site.path() / "page.html") << "<!doctype html><body>workbench</body>";
    LocalWebServer server { site.path() };
    auto& parts = window::insides(t.open_main_window());
    t.main_window()->navigate(*url::parse(server.url("/page.html")));
    GtkWidget* cover = cover_the_screen();
    EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_child_visible(parts.page_area()); }));
    EXPECT_TRUE(pump_until([&] { return parts.committed_page && parts.committed_page->href() == server.url("/page.html"); }))
        << "covered: " << t.current_uri();
    gtk_widget_destroy(cover);
}

// Another window over the spinner's square alone: the page still shows,
// the spinner (a window of its own on X11) stops until it shows again.
TEST(Occlusion, TheSpinnerCoveredAloneStopsWhileThePageStillShows)
{
    TestApp t;
    auto& parts = window::insides(t.open_main_window());
    const auto& spinner = *parts.spinner;
    GtkWidget* square = spinner.spinner_widget();
    ASSERT_TRUE(pump_until([&] { return spinner.turning() && spinner.frames_drawn() > 5; }));
    // Let the layout settle so that the square stays where the cover goes.
    pump_for(500ms);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(square), &x, &y);
    GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_default_size(GTK_WINDOW(cover), gtk_widget_get_allocated_width(square) + 40,
        gtk_widget_get_allocated_height(square) + 40);
    gtk_window_move(GTK_WINDOW(cover), x - 20, y - 20);
    gtk_widget_show(cover);

    EXPECT_TRUE(pump_until([&] { return !spinner.turning(); })) << "covered: the spinner stops";
    EXPECT_TRUE(gtk_widget_get_child_visible(parts.page_area())) << "the page itself still shows";
    auto frames = spinner.frames_drawn();
    pump_for(300ms);
    EXPECT_EQ(spinner.frames_drawn(), frames);

    gtk_widget_destroy(cover);
    EXPECT_TRUE(pump_until([&] { return spinner.turning() && spinner.frames_drawn() > frames + 5; }));
}

// A window manager minimises a window by unmapping it; GTK keeps its
// widgets mapped, so the window has to notice by itself.
TEST(Occlusion, AMinimisedWindowStopsTheSpinnerItDraws)
{
    TestApp t;
    auto& parts = window::insides(t.open_main_window());
    const auto& spinner = *parts.spinner;
    ASSERT_TRUE(pump_until([&] { return spinner.turning(); }));

    GdkWindow* toplevel = gtk_widget_get_window(GTK_WIDGET(parts.gtk_window));
    Display* display = GDK_WINDOW_XDISPLAY(toplevel);
    XUnmapWindow(display, GDK_WINDOW_XID(toplevel));
    XFlush(display);
    EXPECT_TRUE(pump_until([&] { return !spinner.turning(); })) << "minimised: the spinner stops";
    auto frames = spinner.frames_drawn();
    pump_for(300ms);
    EXPECT_EQ(spinner.frames_drawn(), frames);

    XMapWindow(display, GDK_WINDOW_XID(toplevel));
    XFlush(display);
    EXPECT_TRUE(pump_until([&] { return spinner.turning() && spinner.frames_drawn() > frames + 5; }))
        << "restored: it turns again";
    EXPECT_EQ(t.eval("1 + 1"), "2");
}

} // namespace

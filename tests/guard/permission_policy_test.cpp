// Which permission requests the workbench gets, and the line each leaves.

#include "guard/permission_policy.h"
#include "guard/window_addresses.h"

#include <gtest/gtest.h>

using namespace kestrum_desktop;
using kestrum_desktop::PermissionKind;

// Each row is turned into one request, and two things are checked on it separately: the decision
// of grant_permission and the text of permission_line. The line is asked for with the expected
// outcome, not with the decision just made, so a wrong decision does not also show up as a wrong
// line.
TEST(PermissionPolicy, GrantsTheWorkbenchNotificationsAndOnTheUsersActivationAPointerLockOrFullScreen)
{
    // Rows fill this in order without naming members, so by_user stays last: its default lets most
    // rows leave it out, and a member put before it would shift their values.
    struct Case {
        PermissionKind kind;
        // Given as text and parsed in the loop; with nullptr the request's page stays unset, and
        // the line says "(no page)" where the address would be.
        const char* page; // nullptr: no page
        bool granted;
        const char* line;
        bool by_user = false;
    };
    const Case cases[] = {
        { PermissionKind::Notifications, "http://127.0.0.1:8765/", true, "permission granted: notifications http://127.0.0.1:8765/" },
        { PermissionKind::Notifications, "https://127.0.0.1/app?x=1#y", true, "permission granted: notifications https://127.0.0.1/app" },
        { PermissionKind::Notifications, "http://127.1:8765/", true, "permission granted: notifications http://127.0.0.1:8765/" },
        { PermissionKind::Notifications, "http://127.0.0.2:8765/", false, "permission denied: notifications http://127.0.0.2:8765/" },
        { PermissionKind::Notifications, "http://localhost:8765/", false, "permission denied: notifications http://localhost:8765/" },
        { PermissionKind::Notifications, "app://localhost/index.html", false, "permission denied: notifications app://localhost/index.html" },
        { PermissionKind::Notifications, nullptr, false, "permission denied: notifications (no page)" },
        { PermissionKind::Geolocation, "http://127.0.0.1:8765/", false, "permission denied: geolocation http://127.0.0.1:8765/" },
        { PermissionKind::Camera, "http://127.0.0.1:8765/", false, "permission denied: camera http://127.0.0.1:8765/" },
        { PermissionKind::Microphone, "http://127.0.0.1:8765/", false, "permission denied: microphone http://127.0.0.1:8765/" },
        { PermissionKind::CameraAndMicrophone, "http://127.0.0.1:8765/", false, "permission denied: camera and microphone http://127.0.0.1:8765/" },
        { PermissionKind::DisplayCapture, "http://127.0.0.1:8765/", false, "permission denied: display capture http://127.0.0.1:8765/" },
        { PermissionKind::ClipboardRead, "http://127.0.0.1:8765/", false, "permission denied: clipboard reading http://127.0.0.1:8765/" },
        // A locked pointer and a full screen only on an activation of the user's still under way.
        { PermissionKind::PointerLock, "http://127.0.0.1:8765/", false, "permission denied: pointer lock http://127.0.0.1:8765/: no click or key of the user's under way" },
        { PermissionKind::PointerLock, "http://127.0.0.1:8765/x", true, "permission granted: pointer lock http://127.0.0.1:8765/x", true },
        { PermissionKind::PointerLock, "app://localhost/index.html", false, "permission denied: pointer lock app://localhost/index.html", true },
        { PermissionKind::PointerLock, "http://localhost:8765/", false, "permission denied: pointer lock http://localhost:8765/", true },
        { PermissionKind::PointerLock, nullptr, false, "permission denied: pointer lock (no page)", true },
        { PermissionKind::Fullscreen, "http://127.0.0.1:8765/", true, "permission granted: fullscreen http://127.0.0.1:8765/", true },
        { PermissionKind::Fullscreen, "http://127.0.0.1:8765/", false, "permission denied: fullscreen http://127.0.0.1:8765/: no click or key of the user's under way" },
        { PermissionKind::Fullscreen, "app://localhost/index.html", false, "permission denied: fullscreen app://localhost/index.html", true },
        { PermissionKind::Fullscreen, "app://localhost/index.html", false, "permission denied: fullscreen app://localhost/index.html" },
        // The user's activation grants nothing else.
        { PermissionKind::Geolocation, "http://127.0.0.1:8765/", false, "permission denied: geolocation http://127.0.0.1:8765/", true },
        { PermissionKind::Camera, "http://127.0.0.1:8765/", false, "permission denied: camera http://127.0.0.1:8765/", true },
        { PermissionKind::Notifications, "http://127.0.0.1:8765/", true, "permission granted: notifications http://127.0.0.1:8765/", true },
        { PermissionKind::MediaKeySystem, "http://127.0.0.1:8765/", false, "permission denied: media key system http://127.0.0.1:8765/" },
        { PermissionKind::DeviceInfo, "http://127.0.0.1:8765/", false, "permission denied: device info http://127.0.0.1:8765/" },
        { PermissionKind::WebsiteDataAccess, "http://127.0.0.1:8765/", false, "permission denied: website data access http://127.0.0.1:8765/" },
        { PermissionKind::MediaPlugins, "http://127.0.0.1:8765/", false, "permission denied: media plug-ins http://127.0.0.1:8765/" },
        { PermissionKind::Other, "http://127.0.0.1:8765/", false, "permission denied: other http://127.0.0.1:8765/" },
    };
    for (const auto& c : cases) {
        // Names the row in a failure. Rows that differ only in by_user can share a line, as the
        // two for geolocation do, so there the trace alone does not tell which one failed.
        SCOPED_TRACE(c.line);
        // Made anew for each row, so a row without a page cannot inherit the page of the row
        // before.
        kestrum_desktop::PermissionRequest request;
        request.kind = c.kind;
        request.by_user = c.by_user;
        if (c.page) {
            request.page = url::parse(c.page);
            // Ends the test at once: a request left without its page would be denied as having
            // none, and a row expecting a denial could then pass the decision check for the wrong
            // reason.
            ASSERT_TRUE(request.page.has_value());
        }
        EXPECT_EQ(grant_permission(request), c.granted);
        EXPECT_EQ(permission_line(request, c.granted), c.line);
    }
}

TEST(PermissionPolicy, TheWorkbenchPageIsHttpOnTheLoopbackHost)
{
    // Both schemes count, and neither the port nor the path matters.
    for (const char* address : { "http://127.0.0.1:1/", "https://127.0.0.1/x" })
        EXPECT_TRUE(is_workbench_page(*url::parse(address))) << address;
    for (const char* address : { "app://localhost/index.html", "http://localhost/", "ws://127.0.0.1/", "about:blank" })
        EXPECT_FALSE(is_workbench_page(*url::parse(address))) << address;
}

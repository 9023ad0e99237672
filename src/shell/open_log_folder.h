#pragma once

namespace kestrum_desktop {

struct Shell;

// Opens the folder of the log file when the log is open; otherwise nothing.
void open_log_folder(Shell& shell);

} // namespace kestrum_desktop

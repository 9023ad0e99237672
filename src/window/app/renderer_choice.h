#pragma once

namespace window {

// Chooses WebKit's renderer; call before the first web view exists.
//
// Without a GPU render node, WebKitGTK's DMA-BUF renderer falls back to a
// path that costs far more on every animation frame, in the program and in
// the X server, than the shared-memory renderer does. That holds for the
// workbench's WebGL view as much as for the splash: its frames cost about
// half as much processor time again there, and on two cores fewer of them
// are drawn (bench/README.md). Machines with a render node keep WebKit's
// default, and a value the user set always wins. The variable is the one
// switch for the whole process (a web view whose hardware-acceleration
// policy is NEVER takes the same path alone); it is kept from the program's
// children, which get the environment they would have had without it.
//
// Remove this once the oldest WebKitGTK the program supports picks the
// shared-memory path by itself when no render node exists.
void choose_renderer();

// Whether WebKit hands the window its pages as images in memory: the
// shared-memory renderer or no compositing at all, by this program's
// choice or the user's. Then drawing the page again costs a copy.
bool pages_arrive_as_images();

} // namespace window

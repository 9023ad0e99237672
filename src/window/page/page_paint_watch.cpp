/*
 * Asks a committed page's document to answer after two animation frames, and calls the owner's
 * callback when it does.
 */
#include "window/page/page_paint_watch.h"

namespace window {

namespace {

    constexpr const char* painted_question = R"JS(
return new Promise((painted) => requestAnimationFrame(() => requestAnimationFrame(() => painted(true))));
)JS";

} // namespace

void PagePaintWatch::committed()
{
    ask_document(web_view_, painted_question, load_, [this](JSCValue*) { on_painted_(); });
}

} // namespace window

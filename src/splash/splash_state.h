#pragma once

#include <cstdint>
#include <string>

namespace kestrum_desktop {

// Which error card the splash page shows: what "重试" does depends on it.
// The page never sees it.
enum class ErrorCard {
    none,            // a status, no card
    startup,         // a start-up run failed
    engine_stopped,  // the kept workbench server ended
    page_process,    // the page process kept dying
    workbench_load,  // the workbench page could not be loaded
    request_filter,  // the window's request filter could not be made
};

// What the splash page shows.
struct SplashState {
    std::string kind = "status"; // "status" or "error"
    std::string text;
    std::string detail;
    ErrorCard card = ErrorCard::none; // not part of the wire form
    // Counts the pushes: each one is newer than every state stored before
    // it. The page keeps the newest it has seen, whatever order the answer
    // to its own request and the pushed scripts arrive in. 0: never pushed.
    std::uint64_t seq = 0;

    bool operator==(const SplashState&) const = default;
};

// The headline of an error card that is not about the start-up: Kestrum
// had started, and something later went wrong. Empty for the start-up's
// own card, whose headline is the page's.
std::string card_headline(ErrorCard card);

// Compact JSON, members in the order detail, kind, seq (only once pushed),
// text, plus "title" (the card's headline) for a card that has one of its
// own; UTF-8 kept.
std::string to_wire(const SplashState& state);

// The script, run in the window's own script world, that hands `wire` (a
// state in wire form) to the splash page as the event
// "kestrum-splash-state" with the wire text as its detail, and does nothing
// on a page whose scheme is not `own_scheme`: it reads the document it runs
// in, so no other page gets it, whatever the window shows by then.
std::string splash_apply_script(const std::string& wire, const std::string& own_scheme);

} // namespace kestrum_desktop

#pragma once

// Asks the page's current document something, in the window's own script
// world (where the page's getters and wrappers are not), and hands the
// answer on only while the load it was asked of is still the current one.
// The question is the body of an async function: it may wait for the
// document (a promise), and its answer may come long after.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

namespace window {

// Counts a web view's main-frame loads; an answer to a question asked
// during one is dropped once the next has begun, or the counter is gone.
class LoadGeneration {
public:
    void next() { ++*count_; }
    std::weak_ptr<int> watch() const { return count_; }
    int now() const { return *count_; }

private:
    std::shared_ptr<int> count_ = std::make_shared<int>(0);
};

void ask_document(WebKitWebView* web_view, const char* question, const LoadGeneration& load,
    std::function<void(JSCValue* answer)> on_answer);

} // namespace window

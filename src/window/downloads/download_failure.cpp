/*
 * Words a failure from the most telling source there is: the message, then the code of a blob
 * error, then the bare domain and code.
 */
#include "window/downloads/download_failure.h"

namespace window {

namespace {

bool blank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// WebKit's errors for a blob address, which carry no message.
std::string blob_reason(int code)
{
    switch (code) {
    case 1:
        return "the page's data is gone (blob revoked)";
    case 2:
        return "the page's data may not be read here";
    case 3:
        return "the page's data is shorter than asked";
    case 4:
        return "the page's data could not be read";
    default:
        return "the page's data could not be had (blob error " + std::to_string(code) + ")";
    }
}

} // namespace

std::string download_failure_reason(std::string_view message, std::string_view domain, int code)
{
    // A message of nothing but spaces and line breaks counts as none; any other is passed on
    // untrimmed.
    if (!blank(message))
        return std::string(message);
    if (domain == "WebKitBlobResource")
        return blob_reason(code);
    // Without a domain the code has no meaning, so it is left out.
    if (domain.empty())
        return "unknown error";
    return "no reason given (" + std::string(domain) + " " + std::to_string(code) + ")";
}

} // namespace window

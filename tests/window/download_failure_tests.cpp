// A failed download always says why, also when WebKit's error has no words.

#include "window/downloads/download_failure.h"

#include <gtest/gtest.h>

using window::download_failure_reason;

TEST(DownloadFailure, NamesAReasonForEveryError)
{
    struct Case {
        std::string message;
        std::string domain;
        int code;
        std::string reason;
    };
    // A message with words is passed on unchanged, whatever the domain and code. A blank one, be
    // it empty or a single space, gives way to the domain: blob codes 1 and 4 have their own
    // wording, while 9 falls back to its number. Only without a domain is the error unknown.
    const Case cases[] = {
        { "Error receiving data: Connection reset by peer", "WebKitNetworkError", 399, "Error receiving data: Connection reset by peer" },
        { "", "WebKitBlobResource", 1, "the page's data is gone (blob revoked)" },
        { "", "WebKitBlobResource", 4, "the page's data could not be read" },
        { " ", "WebKitBlobResource", 9, "the page's data could not be had (blob error 9)" },
        { "", "WebKitDownloadError", 499, "no reason given (WebKitDownloadError 499)" },
        { "", "", 0, "unknown error" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain + " " + std::to_string(c.code));
        EXPECT_EQ(download_failure_reason(c.message, c.domain, c.code), c.reason);
    }
}

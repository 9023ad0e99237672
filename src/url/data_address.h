#pragma once

// Data addresses ("data:text/plain;base64,aGk="), read the way the Fetch
// standard's data: URL processor reads them, straight from their text. A
// download link's can run to tens of megabytes: its text is only looked at
// in place, and decoded off the UI thread, never parsed whole there.

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

namespace url {

struct DataAddress {
    std::string_view media_type; // as written, without ";base64"; empty for none
    bool base64 = false;
    std::string_view content;    // what follows the first comma, up to any fragment
    bool has_comma = false;      // without one there is no content, and nothing decodes
};

// `text` taken apart when it is a data address (its scheme in any case,
// after leading C0 controls and spaces); nothing when it is not. The parts
// point into `text`.
std::optional<DataAddress> split_data_address(std::string_view text);
// The same for what follows "data:" (a parsed address's opaque path).
DataAddress split_data_path(std::string_view path);

// How many bytes the content stands for, without decoding it: exact for
// percent-encoded content, three for every four symbols of base64.
std::size_t data_content_size(const DataAddress& address);

struct DataTooLarge {};  // more bytes than the limit
struct DataMalformed {}; // no comma, or base64 that does not decode
struct DataStopped {};   // asked to stop before the end
using DecodedData = std::variant<std::string, DataTooLarge, DataMalformed, DataStopped>;

// The content's bytes, percent-decoded and then, for base64, decoded the
// forgiving way (spaces skipped, padding optional). Stops as soon as there
// would be more than `limit` bytes, so it never holds more than that, and
// when `stop` is requested.
DecodedData decode_data_content(const DataAddress& address, std::size_t limit, std::stop_token stop = {});

} // namespace url

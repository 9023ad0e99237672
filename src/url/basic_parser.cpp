// The basic URL parser: a state machine over the code points of the input,
// exactly as browsers run it (without the state overrides that only the
// URL API's setters use).

#include "url/url.h"

#include "url/code_points.h"
#include "url/host_parser.h"
#include "url/percent_encoding.h"
#include "url/special_schemes.h"
#include "url/url_record.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace url {

namespace {

using detail::EncodeSet;
using detail::UrlRecord;

// Unicode ends at 0x10FFFF, so this value cannot be mistaken for a code point of the input.
constexpr char32_t kEof = static_cast<char32_t>(-1);

// Each state is handled by the BasicParser method of the same name. A new one needs a case in
// step(), which otherwise returns false and fails the parse.
enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }

// Accepts "C|" as well as "C:"; path() turns the bar into a colon when it stores the segment.
bool is_windows_drive_letter(std::u32string_view s) {
    return s.size() == 2 && detail::is_ascii_alpha(s[0]) && (s[1] == U':' || s[1] == U'|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && detail::is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// The letter pair must be the whole text or be followed by a delimiter: "C:/x" and "C|" match,
// "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char32_t third = s[2];
    return third == U'/' || third == U'\\' || third == U'?' || third == U'#';
}

bool equals_ignoring_ascii_case(std::u32string_view a, std::u32string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (detail::ascii_lower(a[i]) != detail::ascii_lower(b[i])) return false;
    }
    return true;
}

bool is_single_dot_segment(std::u32string_view s) { return s == U"." || equals_ignoring_ascii_case(s, U"%2e"); }

// Each dot may be written literally or as %2e in either case, which gives the four spellings
// tested here.
bool is_double_dot_segment(std::u32string_view s) {
    return s == U".." || equals_ignoring_ascii_case(s, U".%2e") || equals_ignoring_ascii_case(s, U"%2e.") ||
           equals_ignoring_ascii_case(s, U"%2e%2e");
}

// Strips leading and trailing C0 controls and spaces, then removes every
// tab and newline.
std::u32string prepare_input(std::string_view utf8) {
    // Decoded first, so that one step of the parser's pointer is one code point, not one byte.
    std::u32string decoded = detail::utf8_decode(utf8);
    std::size_t begin = 0;
    std::size_t end = decoded.size();
    while (begin < end && is_c0_control_or_space(decoded[begin])) ++begin;
    while (end > begin && is_c0_control_or_space(decoded[end - 1])) --end;
    std::u32string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const char32_t c = decoded[i];
        if (c != U'\t' && c != U'\n' && c != U'\r') out.push_back(c);
    }
    return out;
}

// Reads the input one code point at a time and fills url_ as it goes. run() passes the current
// code point to step(), which calls the method for state_; that method stores its part, may pick
// the next state, and returns false to fail the whole parse. A method that wants the next state to
// see the same code point decrements pointer_, because run() increments it after each step.
class BasicParser {
public:
    BasicParser(std::u32string input, const UrlRecord* base) : input_(std::move(input)), base_(base) {}

    // Can be called once, since it moves url_ out.
    std::optional<UrlRecord> run() {
        while (true) {
            if (!step(at(pointer_))) return std::nullopt;
            if (pointer_ >= size()) return std::move(url_);
            ++pointer_;
        }
    }

private:
    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }

    // Any position outside the input reads as kEof, so callers need no range check.
    char32_t at(std::ptrdiff_t i) const { return (i >= 0 && i < size()) ? input_[static_cast<std::size_t>(i)] : kEof; }

    // The code points after the current one.
    std::u32string_view remaining() const {
        const std::ptrdiff_t start = pointer_ + 1;
        if (start >= size()) return {};
        return std::u32string_view(input_).substr(static_cast<std::size_t>(start));
    }

    // The code points from the current one on.
    std::u32string_view from_pointer() const {
        if (pointer_ >= size()) return {};
        return std::u32string_view(input_).substr(static_cast<std::size_t>(pointer_));
    }

    // Depends on url_.scheme, so the answer means something only once the scheme has been set.
    bool special() const { return detail::is_special_scheme(url_.scheme); }

    // A backslash ends a path segment or an authority only in special URLs.
    bool is_special_backslash(char32_t c) const { return c == U'\\' && special(); }

    // Drops the last segment, as ".." asks: a, b becomes a. In a file URL a lone drive such as
    // "C:" stays, so ".." cannot climb out of the drive; an empty path stays empty.
    void shorten_path() {
        if (url_.scheme == "file" && url_.path.size() == 1 && is_normalized_windows_drive_letter(url_.path[0])) return;
        if (!url_.path.empty()) url_.path.pop_back();
    }

    void copy_base_authority() {
        url_.username = base_->username;
        url_.password = base_->password;
        url_.host = base_->host;
        url_.port = base_->port;
    }

    bool step(char32_t c) {
        switch (state_) {
            case State::scheme_start: return scheme_start(c);
            case State::scheme: return scheme(c);
            case State::no_scheme: return no_scheme(c);
            case State::special_relative_or_authority: return special_relative_or_authority(c);
            case State::path_or_authority: return path_or_authority(c);
            case State::relative: return relative(c);
            case State::relative_slash: return relative_slash(c);
            case State::special_authority_slashes: return special_authority_slashes(c);
            case State::special_authority_ignore_slashes: return special_authority_ignore_slashes(c);
            case State::authority: return authority(c);
            case State::host: return host(c);
            case State::port: return port(c);
            case State::file: return file(c);
            case State::file_slash: return file_slash(c);
            case State::file_host: return file_host(c);
            case State::path_start: return path_start(c);
            case State::path: return path(c);
            case State::opaque_path: return opaque_path(c);
            case State::query: return query(c);
            case State::fragment: return fragment(c);
        }
        return false;
    }

    // Without a leading letter there is no scheme, and no_scheme() gets the same code point again:
    // "/x" goes this way.
    bool scheme_start(char32_t c) {
        if (detail::is_ascii_alpha(c)) {
            buffer_.push_back(detail::ascii_lower(c));
            state_ = State::scheme;
        } else {
            state_ = State::no_scheme;
            --pointer_;
        }
        return true;
    }

    // Collects the scheme in lower case up to the colon, then picks the next state from the
    // scheme, the base and the code point after the colon.
    bool scheme(char32_t c) {
        if (detail::is_ascii_alphanumeric(c) || c == U'+' || c == U'-' || c == U'.') {
            buffer_.push_back(detail::ascii_lower(c));
            return true;
        }
        if (c != U':') {
            // Not a scheme after all: read the whole input as a relative address.
            buffer_.clear();
            state_ = State::no_scheme;
            // The increment in run() makes this 0. "img/a" stops at the slash and is read again
            // from the "i"; "img" stops at kEof, and the reset keeps run() from finishing there.
            pointer_ = -1;
            return true;
        }
        url_.scheme = detail::to_utf8(buffer_);
        buffer_.clear();
        // Tested before the other special schemes, because file URLs have their own states for
        // drives and hosts.
        if (url_.scheme == "file") {
            state_ = State::file;
        } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
            // With an http base, "http:x" may still be relative, so the slashes decide.
            state_ = State::special_relative_or_authority;
        } else if (special()) {
            state_ = State::special_authority_slashes;
        } else if (!remaining().empty() && remaining().front() == U'/') {
            state_ = State::path_or_authority;
            // Skips the slash just seen: in "foo:/x" path_or_authority() starts at the "x".
            ++pointer_;
        } else {
            // No slash after the colon, as in "mailto:a": the rest is one string, not a list of
            // segments.
            url_.has_opaque_path = true;
            state_ = State::opaque_path;
        }
        return true;
    }

    // Relative input needs a base. A base with an opaque path has no segments to resolve against,
    // so only a fragment can be applied to it.
    bool no_scheme(char32_t c) {
        if (base_ == nullptr || (base_->has_opaque_path && c != U'#')) return false;
        if (base_->has_opaque_path) {
            url_.scheme = base_->scheme;
            url_.has_opaque_path = true;
            url_.opaque_path = base_->opaque_path;
            url_.query = base_->query;
            url_.fragment = std::string();
            state_ = State::fragment;
        } else if (base_->scheme != "file") {
            state_ = State::relative;
            --pointer_;
        } else {
            state_ = State::file;
            --pointer_;
        }
        return true;
    }

    // Two slashes start a new authority; otherwise the text after the colon is resolved against
    // the base, so "http:x" acts like "x".
    bool special_relative_or_authority(char32_t c) {
        if (c == U'/' && !remaining().empty() && remaining().front() == U'/') {
            state_ = State::special_authority_ignore_slashes;
            ++pointer_;
        } else {
            state_ = State::relative;
            --pointer_;
        }
        return true;
    }

    bool path_or_authority(char32_t c) {
        if (c == U'/') {
            state_ = State::authority;
        } else {
            state_ = State::path;
            --pointer_;
        }
        return true;
    }

    // base_ is not null here: both states that lead to this one have checked it.
    bool relative(char32_t c) {
        // Must come before the backslash test, which looks at url_.scheme.
        url_.scheme = base_->scheme;
        if (c == U'/' || is_special_backslash(c)) {
            state_ = State::relative_slash;
            return true;
        }
        copy_base_authority();
        url_.path = base_->path;
        // Empty input keeps the base's path and query. The fragment is not copied, so it is
        // dropped.
        url_.query = base_->query;
        if (c == U'?') {
            url_.query = std::string();
            state_ = State::query;
        } else if (c == U'#') {
            url_.fragment = std::string();
            state_ = State::fragment;
        } else if (c != kEof) {
            url_.query.reset();
            // The new text replaces the last segment: "c" against /a/b gives /a/c, and the base's
            // query goes as well.
            shorten_path();
            state_ = State::path;
            --pointer_;
        }
        return true;
    }

    bool relative_slash(char32_t c) {
        if (special() && (c == U'/' || c == U'\\')) {
            state_ = State::special_authority_ignore_slashes;
        } else if (c == U'/') {
            state_ = State::authority;
        } else {
            copy_base_authority();
            state_ = State::path;
            --pointer_;
        }
        return true;
    }

    bool special_authority_slashes(char32_t c) {
        state_ = State::special_authority_ignore_slashes;
        if (c == U'/' && !remaining().empty() && remaining().front() == U'/') {
            ++pointer_;
        } else {
            --pointer_;
        }
        return true;
    }

    bool special_authority_ignore_slashes(char32_t c) {
        if (c != U'/' && c != U'\\') {
            state_ = State::authority;
            --pointer_;
        }
        return true;
    }

    // Whether there is user information is known only when an '@' turns up, so the text is
    // buffered until then. If a delimiter comes first, the buffered text was the host and is
    // handed back to host().
    bool authority(char32_t c) {
        if (c == U'@') {
            // Only the last '@' ends the user information; earlier ones are part of it.
            if (at_sign_seen_) buffer_.insert(0, U"%40");
            at_sign_seen_ = true;
            // The first colon parts name from password, and the flag outlasts this loop: in
            // "a:b:c@h" the name is a, and all that follows the first colon goes into the
            // password, as does text before a later '@'.
            for (char32_t code_point : buffer_) {
                if (code_point == U':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                detail::percent_encode(code_point, EncodeSet::userinfo,
                                       password_token_seen_ ? url_.password : url_.username);
            }
            buffer_.clear();
        } else if (c == kEof || c == U'/' || c == U'?' || c == U'#' || is_special_backslash(c)) {
            if (at_sign_seen_ && buffer_.empty()) return false;
            // Read the text after the last '@' again, as the host.
            pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            // Cleared only after its size has set the step back. In "u@bc/" the slash is at 4 and
            // the buffer holds 2, so the pointer goes to 1 and run() moves it on to the "b".
            buffer_.clear();
            state_ = State::host;
        } else {
            buffer_.push_back(c);
        }
        return true;
    }

    bool host(char32_t c) {
        // Colons inside brackets belong to an IPv6 address: in "[::1]:80" only the last one starts
        // the port.
        if (c == U':' && !inside_brackets_) {
            if (buffer_.empty()) return false;
            std::optional<std::string> parsed = detail::parse_host(buffer_, !special());
            if (!parsed) return false;
            url_.host = std::move(parsed);
            buffer_.clear();
            state_ = State::port;
        } else if (c == kEof || c == U'/' || c == U'?' || c == U'#' || is_special_backslash(c)) {
            // The delimiter is left for path_start(), which has to tell a slash from '?' or '#'.
            --pointer_;
            if (special() && buffer_.empty()) return false;
            std::optional<std::string> parsed = detail::parse_host(buffer_, !special());
            if (!parsed) return false;
            url_.host = std::move(parsed);
            buffer_.clear();
            state_ = State::path_start;
        } else {
            if (c == U'[') inside_brackets_ = true;
            if (c == U']') inside_brackets_ = false;
            buffer_.push_back(c);
        }
        return true;
    }

    bool port(char32_t c) {
        if (detail::is_ascii_digit(c)) {
            buffer_.push_back(c);
            return true;
        }
        if (c != kEof && c != U'/' && c != U'?' && c != U'#' && !is_special_backslash(c)) return false;
        if (!buffer_.empty()) {
            std::uint32_t value = 0;
            for (char32_t digit : buffer_) {
                value = value * 10 + static_cast<std::uint32_t>(digit - U'0');
                // Checked at each digit, so the value never passes 65535 * 10 + 9 = 655359 and
                // cannot overflow, however many digits follow. Leading zeros do no harm.
                if (value > 65535) return false;
            }
            const auto number = static_cast<std::uint16_t>(value);
            if (detail::default_port(url_.scheme) == number) {
                url_.port.reset();
            } else {
                url_.port = number;
            }
            buffer_.clear();
        }
        state_ = State::path_start;
        --pointer_;
        return true;
    }

    // Reached after "file:" or for relative input with a file base. The host starts as an empty
    // string rather than absent, and a backslash counts as a slash.
    bool file(char32_t c) {
        url_.scheme = "file";
        url_.host = std::string();
        if (c == U'/' || c == U'\\') {
            state_ = State::file_slash;
            return true;
        }
        if (base_ != nullptr && base_->scheme == "file") {
            url_.host = base_->host;
            url_.path = base_->path;
            url_.query = base_->query;
            if (c == U'?') {
                url_.query = std::string();
                state_ = State::query;
            } else if (c == U'#') {
                url_.fragment = std::string();
                state_ = State::fragment;
            } else if (c != kEof) {
                url_.query.reset();
                if (!starts_with_windows_drive_letter(from_pointer())) {
                    shorten_path();
                } else {
                    url_.path.clear();
                }
                state_ = State::path;
                --pointer_;
            }
            return true;
        }
        state_ = State::path;
        --pointer_;
        return true;
    }

    bool file_slash(char32_t c) {
        if (c == U'/' || c == U'\\') {
            state_ = State::file_host;
            return true;
        }
        if (base_ != nullptr && base_->scheme == "file") {
            url_.host = base_->host;
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(base_->path[0])) {
                url_.path.push_back(base_->path[0]);
            }
        }
        state_ = State::path;
        --pointer_;
        return true;
    }

    bool file_host(char32_t c) {
        if (c != kEof && c != U'/' && c != U'\\' && c != U'?' && c != U'#') {
            buffer_.push_back(c);
            return true;
        }
        // Each branch below leaves the delimiter to the next state; in the drive case path() needs
        // it to end the segment already in the buffer.
        --pointer_;
        if (is_windows_drive_letter(buffer_)) {
            // "file://C:/" names a drive, not a host: the path state takes the
            // buffer over as its first segment.
            state_ = State::path;
        } else if (buffer_.empty()) {
            url_.host = std::string();
            state_ = State::path_start;
        } else {
            std::optional<std::string> parsed = detail::parse_host(buffer_, !special());
            if (!parsed) return false;
            if (*parsed == "localhost") parsed->clear();
            url_.host = std::move(parsed);
            buffer_.clear();
            state_ = State::path_start;
        }
        return true;
    }

    bool path_start(char32_t c) {
        if (special()) {
            state_ = State::path;
            if (c != U'/' && c != U'\\') --pointer_;
        } else if (c == U'?') {
            url_.query = std::string();
            state_ = State::query;
        } else if (c == U'#') {
            url_.fragment = std::string();
            state_ = State::fragment;
        } else if (c != kEof) {
            state_ = State::path;
            if (c != U'/') --pointer_;
        }
        return true;
    }

    // Gathers one segment, already escaped, in buffer_ and stores it when a delimiter or the end
    // arrives. Empty segments are kept: "/a//b" gives a, an empty one and b.
    bool path(char32_t c) {
        const bool ends_segment = c == kEof || c == U'/' || is_special_backslash(c) || c == U'?' || c == U'#';
        if (!ends_segment) {
            encoded_.clear();
            detail::percent_encode(c, EncodeSet::path, encoded_);
            buffer_.append(encoded_.begin(), encoded_.end());
            return true;
        }
        const bool slash = c == U'/' || is_special_backslash(c);
        if (is_double_dot_segment(buffer_)) {
            shorten_path();
            // With no slash after the dots, the empty segment keeps the closing slash: "/a/b/.."
            // drops b and ends as "/a/". When a slash does follow, the next segment is added in
            // its own turn.
            if (!slash) url_.path.emplace_back();
        } else if (is_single_dot_segment(buffer_)) {
            if (!slash) url_.path.emplace_back();
        } else {
            // Only the first segment of a file URL can be a drive. Storing "C|" as "C:" lets
            // shorten_path() recognise it later.
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = U':';
            url_.path.push_back(detail::to_utf8(buffer_));
        }
        buffer_.clear();
        if (c == U'?') {
            url_.query = std::string();
            state_ = State::query;
        } else if (c == U'#') {
            url_.fragment = std::string();
            state_ = State::fragment;
        }
        return true;
    }

    // Escapes straight into one string, with no segments and no dot handling, so "mailto:a/../b"
    // keeps its dots.
    bool opaque_path(char32_t c) {
        if (c == U'?') {
            url_.query = std::string();
            state_ = State::query;
        } else if (c == U'#') {
            url_.fragment = std::string();
            state_ = State::fragment;
        } else if (c == U' ') {
            // A space right before the query or fragment is escaped, so that
            // it survives when those are later removed.
            const std::u32string_view rest = remaining();
            // Only the last space of a run is next to the delimiter: two spaces before '?' become
            // a space and "%20".
            const bool before_query_or_fragment = !rest.empty() && (rest.front() == U'?' || rest.front() == U'#');
            url_.opaque_path += before_query_or_fragment ? "%20" : " ";
        } else if (c != kEof) {
            detail::percent_encode(c, EncodeSet::c0_control, url_.opaque_path);
        }
        return true;
    }

    bool query(char32_t c) {
        if (c == U'#') {
            url_.fragment = std::string();
            state_ = State::fragment;
        } else if (c != kEof) {
            // The query can be dereferenced because each switch to this state first sets it to an
            // empty string. That also keeps "x?" (empty query) apart from "x" (none).
            detail::percent_encode(c, special() ? EncodeSet::special_query : EncodeSet::query, *url_.query);
        }
        return true;
    }

    bool fragment(char32_t c) {
        // As with the query, whoever switches to this state has set the fragment; a further '#' is
        // just part of it.
        if (c != kEof) detail::percent_encode(c, EncodeSet::fragment, *url_.fragment);
        return true;
    }

    std::u32string input_;
    // Not owned; null without a base. It must outlive the parser.
    const UrlRecord* base_;
    UrlRecord url_;
    State state_ = State::scheme_start;
    // Text of the piece being read, shared by the states. It is cleared before a state moves on,
    // except where the next one continues it: scheme_start() passes on the first letter and
    // file_host() a drive.
    std::u32string buffer_;
    std::string encoded_;  // scratch space for one escaped code point
    // Signed, because stepping back from the first code point, or restarting in scheme(), makes it
    // -1 until run() increments it.
    std::ptrdiff_t pointer_ = 0;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

}  // namespace

std::optional<Url> parse(std::string_view input, const Url* base) {
    try {
        // Declared before the parser, which keeps a pointer to it, so it lives until the parse is
        // done.
        std::optional<UrlRecord> base_record;
        if (base != nullptr) base_record = detail::to_record(*base);
        BasicParser parser(prepare_input(input), base_record ? &*base_record : nullptr);
        std::optional<UrlRecord> record = parser.run();
        // A failure in any state ends here; the partly filled record is never returned.
        if (!record) return std::nullopt;
        return detail::to_url(*record);
    } catch (const std::exception&) {
        // Only allocation can fail here: an address too large to hold in
        // memory does not parse.
        return std::nullopt;
    }
}

}  // namespace url

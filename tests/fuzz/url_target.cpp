// The URL parser on any bytes, with and without a base. Besides not
// crashing, a parsed address must serialise to printable ASCII that parses
// again to the very same address: the page guard compares the parts of the
// parsed address, so a second parse that saw something else would let one
// address be judged as two.

#include "fuzz_check.h"

#include "url/url.h"

#include <string>

namespace fuzz {

namespace {

    std::string describe(const url::Url& address)
    {
        return "scheme=" + address.scheme + " host=" + address.host.value_or("<none>")
            + " port=" + (address.port ? std::to_string(*address.port) : "<none>") + " path=" + address.path
            + " query=" + address.query.value_or("<none>") + " fragment=" + address.fragment.value_or("<none>");
    }

    bool same_parts(const url::Url& a, const url::Url& b)
    {
        return a.scheme == b.scheme && a.username == b.username && a.password == b.password && a.host == b.host
            && a.port == b.port && a.path == b.path && a.query == b.query && a.fragment == b.fragment
            && a.opaque_path == b.opaque_path;
    }

    bool is_scheme_text(const std::string& scheme)
    {
        if (scheme.empty() || !(scheme[0] >= 'a' && scheme[0] <= 'z'))
            return false;
        for (char c : scheme)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
                return false;
        return true;
    }

    bool is_printable_ascii(const std::string& text)
    {
        for (char c : text)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                return false;
        return true;
    }

    std::optional<std::uint16_t> default_port(const std::string& scheme)
    {
        if (scheme == "http" || scheme == "ws")
            return 80;
        if (scheme == "https" || scheme == "wss")
            return 443;
        if (scheme == "ftp")
            return 21;
        return std::nullopt;
    }

    void check_parsed(const url::Url& address, const url::Url* base)
    {
        const std::string href = address.href();
        expect(is_scheme_text(address.scheme), "the scheme is lower-case scheme text", describe(address));
        expect(is_printable_ascii(href), "the serialisation is printable ASCII", href);
        expect(!address.port || address.port != default_port(address.scheme), "a default port is never kept", href);
        expect(href.rfind(address.scheme + ":", 0) == 0, "the serialisation starts with the scheme", href);

        auto again = url::parse(href);
        expect(again.has_value(), "the serialisation parses again", href);
        expect(again->href() == href, "the serialisation parses again to itself", href + " became " + again->href());
        expect(same_parts(address, *again), "the serialisation parses again to the same parts",
            describe(address) + " became " + describe(*again));

        // An absolute address means the same with any base.
        if (base) {
            auto against_base = url::parse(href, base);
            expect(against_base && against_base->href() == href, "an absolute address ignores the base",
                href + " against " + base->href());
        }
    }

} // namespace

int url_one_input(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto address = url::parse(input))
        check_parsed(*address, nullptr);

    // With a newline, what comes before it is the base, the rest the input.
    auto newline = input.find('\n');
    if (newline == std::string_view::npos)
        return 0;
    auto base = url::parse(input.substr(0, newline));
    if (!base)
        return 0;
    check_parsed(*base, nullptr);
    if (auto address = url::parse(input.substr(newline + 1), &*base))
        check_parsed(*address, &*base);
    return 0;
}

} // namespace fuzz

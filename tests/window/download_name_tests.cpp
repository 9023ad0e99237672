// The name a page suggests for a download, made safe for the save dialog.

#include "window/downloads/download_name.h"

#include <gtest/gtest.h>

#include <string>

using window::clean_download_name;

namespace {

// Checks the shape only: a lead byte followed by the right number of continuation bytes, which is
// what a cut inside a character would break.
bool valid_utf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = text[i];
        std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        // Catches a stray continuation byte as well as a character that runs past the end.
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

} // namespace

TEST(DownloadName, KeepsTheLastComponentWithoutDotsOrControls)
{
    struct Case {
        std::string suggested;
        std::string offered;
    };
    // Both kinds of slash separate components, and leading dots and spaces are dropped. Whatever
    // leaves nothing becomes "download". Each byte that is not UTF-8 turns into one underscore, so
    // two give "__". The literal after \x7f is split because "d" would otherwise be read as
    // another hex digit.
    const Case cases[] = {
        { "thesis.odt", "thesis.odt" },
        { "../x", "x" },
        { "../../etc/passwd", "passwd" },
        { "..\\..\\boot.ini", "boot.ini" },
        { "/home/user/.ssh/authorized_keys", "authorized_keys" },
        { ".bashrc", "bashrc" },
        { "...hidden", "hidden" },
        { " . .profile", "profile" },
        { "", "download" },
        { ".", "download" },
        { "..", "download" },
        { "dir/", "download" },
        { "a\nb\tc\x7f" "d", "abcd" },
        { "bell\x07.txt", "bell.txt" },
        { "c1\xc2\x85" "x", "c1x" },                 // NEXT LINE, a C1 control
        { "bad\xff\xfe.bin", "bad__.bin" },           // not UTF-8
        { "论文.odt", "论文.odt" },
        { "\x01\x02", "download" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_download_name(c.suggested), c.offered) << c.suggested;
}

TEST(DownloadName, LongNamesAreCutTo255BytesOnACharacterBoundary)
{
    struct Case {
        std::string suggested;
        std::string ends_with;
    };
    // Every name is longer than 255 bytes. The endings show that a short extension survives the
    // cut, which therefore takes bytes from before it.
    const Case cases[] = {
        { std::string(300, 'a'), "a" },
        { std::string(300, 'a') + ".pdf", ".pdf" },
        { std::string(100, 'x') + std::string(100, '\0') + "论" + std::string(200, 'y'), "y" },
        { [] { std::string s; for (int i = 0; i < 100; ++i) s += "论"; return s + ".tar.gz"; }(), ".gz" },
        { "a" + std::string(299, '.') , "." },
    };
    for (const auto& c : cases) {
        std::string offered = clean_download_name(c.suggested);
        EXPECT_LE(offered.size(), 255u) << c.suggested.size();
        // The slack below 255 leaves room for a cut that must step back to a character boundary.
        EXPECT_GE(offered.size(), 250u) << "cut no shorter than needed";
        EXPECT_TRUE(valid_utf8(offered));
        EXPECT_TRUE(offered.ends_with(c.ends_with)) << offered;
    }
    // 300 bytes of three-byte characters: 85 of them fit.
    std::string wide;
    for (int i = 0; i < 100; ++i)
        wide += "论";
    EXPECT_EQ(clean_download_name(wide).size(), 255u);
    std::string four;
    for (int i = 0; i < 75; ++i)
        four += "\xf0\x9f\x98\x80"; // 300 bytes of emoji
    // 63 four-byte characters make 252 bytes; a 64th would reach 256.
    EXPECT_EQ(clean_download_name(four).size(), 252u);
    EXPECT_TRUE(valid_utf8(clean_download_name(four)));
}

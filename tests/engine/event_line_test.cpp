#include "engine/event_line.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

using namespace kestrum_desktop;
using namespace std::string_literals;

namespace {

struct RefusalCase {
    const char* name;
    std::string line;
    std::string message;
    ServerFate fate;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class EventLineRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(EventLineRefusal, GivesTheExactMessageAndFate)
{
    EventLineVerdict verdict = check_event_line(GetParam().line);
    const auto* refused = std::get_if<EventLineRefused>(&verdict);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->message, GetParam().message);
    EXPECT_EQ(refused->fate, GetParam().fate);
}

const std::string not_started = "工作台没有正常启动。";

INSTANTIATE_TEST_SUITE_P(Table, EventLineRefusal,
    testing::Values(
        RefusalCase { "EmptyOutput", "", not_started, ServerFate::kill },
        RefusalCase { "OnlyWhiteSpace", " \n", not_started + " \n", ServerFate::kill },
        RefusalCase { "Banner", "Serving the workbench\n", not_started + "Serving the workbench\n", ServerFate::kill },
        RefusalCase { "TrailingText", "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:1/\"}} x\n",
            not_started + "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:1/\"}} x\n", ServerFate::kill },
        RefusalCase { "TwoValues", "{} {}\n", not_started + "{} {}\n", ServerFate::kill },
        RefusalCase { "Comment", "{\"ok\":true} // up\n", not_started + "{\"ok\":true} // up\n", ServerFate::kill },
        RefusalCase { "ByteOrderMark", "\xEF\xBB\xBF{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:1/\"}}",
            not_started + "\xEF\xBB\xBF{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:1/\"}}", ServerFate::kill },
        RefusalCase { "OkFalseBothMessages", "{\"ok\":false,\"message\":\"outer\",\"data\":{\"message\":\"inner\"}}\n",
            "inner", ServerFate::kill },
        RefusalCase { "OkFalseOuterMessage", "{\"ok\":false,\"message\":\"outer\",\"data\":{\"message\":7}}\n",
            "outer", ServerFate::kill },
        RefusalCase { "OkFalseNoMessage", "{\"ok\":false}\n", "未知错误", ServerFate::kill },
        RefusalCase { "OkMissing", "{\"data\":{\"url\":\"http://127.0.0.1:1/\"}}\n", "未知错误", ServerFate::kill },
        RefusalCase { "OkAsString", "{\"ok\":\"true\",\"data\":{\"url\":\"http://127.0.0.1:1/\",\"message\":\"m\"}}\n",
            "m", ServerFate::kill },
        RefusalCase { "OkAsNumber", "{\"ok\":1,\"data\":{\"url\":\"http://127.0.0.1:1/\"}}\n", "未知错误", ServerFate::kill },
        RefusalCase { "Array", "[1,2]\n", "未知错误", ServerFate::kill },
        RefusalCase { "BareTrue", "true\n", "未知错误", ServerFate::kill },
        RefusalCase { "EmptyMessageIsStillAMessage", "{\"ok\":false,\"message\":\"x\",\"data\":{\"message\":\"\"}}",
            "", ServerFate::kill },
        RefusalCase { "DataEmpty", "{\"ok\":true,\"data\":{}}\n", "工作台没有返回地址", ServerFate::close_input },
        RefusalCase { "DataMissing", "{\"ok\":true}\n", "工作台没有返回地址", ServerFate::close_input },
        RefusalCase { "UrlNumber", "{\"ok\":true,\"data\":{\"url\":8765}}\n", "工作台没有返回地址", ServerFate::close_input },
        RefusalCase { "DataArray", "{\"ok\":true,\"data\":[\"http://127.0.0.1:1/\"]}\n", "工作台没有返回地址",
            ServerFate::close_input },
        RefusalCase { "Localhost", "{\"ok\":true,\"data\":{\"url\":\"http://localhost:8765/\"}}\n",
            "拒绝打开非本机地址 http://localhost:8765/", ServerFate::kill },
        RefusalCase { "Https", "{\"ok\":true,\"data\":{\"url\":\"https://127.0.0.1:8765/\"}}\n",
            "拒绝打开非本机地址 https://127.0.0.1:8765/", ServerFate::kill },
        RefusalCase { "CapitalScheme", "{\"ok\":true,\"data\":{\"url\":\"HTTP://127.0.0.1:8765/\"}}\n",
            "拒绝打开非本机地址 HTTP://127.0.0.1:8765/", ServerFate::kill },
        RefusalCase { "Ipv6Loopback", "{\"ok\":true,\"data\":{\"url\":\"http://[::1]:8765/\"}}\n",
            "拒绝打开非本机地址 http://[::1]:8765/", ServerFate::kill },
        RefusalCase { "NoPort", "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1/\"}}\n",
            "拒绝打开非本机地址 http://127.0.0.1/", ServerFate::kill },
        RefusalCase { "PrefixCut", "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1\"}}\n",
            "拒绝打开非本机地址 http://127.0.0.1", ServerFate::kill },
        // The reader takes a NUL for the end of its input: nothing may pass by it.
        RefusalCase { "NulAfterTheValue", "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:9/\"}}\0more\n"s,
            not_started + "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:9/\"}}\0more\n"s, ServerFate::kill },
        RefusalCase { "NulAloneAfterTheValue", "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:9/\"}}\0\n"s,
            not_started + "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:9/\"}}\0\n"s, ServerFate::kill },
        RefusalCase { "NulAfterWhiteSpace", "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:9/\"}} \0 x\n"s,
            not_started + "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:9/\"}} \0 x\n"s, ServerFate::kill },
        RefusalCase { "NulInsideAString", "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:9/\0\"}}\n"s,
            not_started + "{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:9/\0\"}}\n"s, ServerFate::kill },
        RefusalCase { "NulAfterANumber", "7\0 8\n"s, not_started + "7\0 8\n"s, ServerFate::kill },
        RefusalCase { "ByteOrderMarkAfterWhiteSpace", " \xEF\xBB\xBF{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:1/\"}}\n",
            not_started + " \xEF\xBB\xBF{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:1/\"}}\n", ServerFate::kill }),
    [](const testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

std::string accepted_address(const std::string& line)
{
    EventLineVerdict verdict = check_event_line(line);
    const auto* accepted = std::get_if<EventLineAccepted>(&verdict);
    return accepted ? accepted->address : "<refused>";
}

} // namespace

TEST(EventLine, AcceptsALocalAddress)
{
    EXPECT_EQ(accepted_address("{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:8765/\"}}\n"), "http://127.0.0.1:8765/");
}

TEST(EventLine, IgnoresUnicodeWhiteSpaceAroundTheObjectAndOtherMembers)
{
    std::string line = "\xE3\x80\x80 \t{\"ok\":true,\"extra\":[1],\"data\":{\"url\":\"http://127.0.0.1:8765/app?x=1\","
                       "\"message\":\"ignored\"}}\xC2\xA0\r\n";
    EXPECT_EQ(accepted_address(line), "http://127.0.0.1:8765/app?x=1");
}

// After the prefix the address is parsed as the window would parse it: only
// http on 127.0.0.1 without user information passes; an empty or default
// port parses to none and is still this machine.
struct AddressCase {
    const char* name;
    std::string address;
    std::string navigation; // the parsed address, or empty when refused
};

void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << c.name;
}

class WorkbenchAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(WorkbenchAddress, IsAcceptedOnlyWhenItParsesToTheLoopback)
{
    const AddressCase& c = GetParam();
    nlohmann::json event = { { "ok", true }, { "data", { { "url", c.address } } } };
    EventLineVerdict verdict = check_event_line(event.dump() + "\n");
    if (c.navigation.empty()) {
        const auto* refused = std::get_if<EventLineRefused>(&verdict);
        ASSERT_NE(refused, nullptr) << "accepted";
        EXPECT_EQ(refused->message, "拒绝打开非本机地址 " + c.address);
        EXPECT_EQ(refused->fate, ServerFate::kill);
        EXPECT_FALSE(is_local_workbench_address(c.address));
    } else {
        const auto* accepted = std::get_if<EventLineAccepted>(&verdict);
        ASSERT_NE(accepted, nullptr) << std::get<EventLineRefused>(verdict).message;
        EXPECT_EQ(accepted->address, c.address);
        EXPECT_EQ(accepted->parsed.href(), c.navigation);
        EXPECT_TRUE(is_local_workbench_address(c.address));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WorkbenchAddress,
    testing::Values(
        AddressCase { "Plain", "http://127.0.0.1:8765/", "http://127.0.0.1:8765/" },
        AddressCase { "PathQueryFragment", "http://127.0.0.1:8765/app?x=1#top", "http://127.0.0.1:8765/app?x=1#top" },
        AddressCase { "LeadingZerosInPort", "http://127.0.0.1:08765/", "http://127.0.0.1:8765/" },
        AddressCase { "AtSignInThePath", "http://127.0.0.1:8765/@example.com", "http://127.0.0.1:8765/@example.com" },
        AddressCase { "BackslashEndsTheHost", "http://127.0.0.1:8765\\@example.com/", "http://127.0.0.1:8765/@example.com/" },
        AddressCase { "UserInfo", "http://127.0.0.1:8765@example.com/", "" },
        AddressCase { "UserAndPassword", "http://127.0.0.1:user:secret@127.0.0.1:8765/", "" },
        AddressCase { "UserInfoOnTheLoopback", "http://127.0.0.1:8765@127.0.0.1:8765/", "" },
        AddressCase { "UpperCaseHostAfterUserInfo", "http://127.0.0.1:1@EXAMPLE.COM/", "" },
        AddressCase { "UpperCaseHost", "http://LOCALHOST:8765/", "" },
        AddressCase { "EmptyPort", "http://127.0.0.1:/", "http://127.0.0.1/" },
        AddressCase { "DefaultPort", "http://127.0.0.1:80/", "http://127.0.0.1/" },
        AddressCase { "PortOutOfRange", "http://127.0.0.1:99999/", "" },
        AddressCase { "PortNotANumber", "http://127.0.0.1:abc/", "" },
        AddressCase { "PrefixOnly", "http://127.0.0.1:", "http://127.0.0.1/" },
        AddressCase { "Https", "https://127.0.0.1:8765/", "" },
        AddressCase { "ShorthandLoopback", "http://127.1:8765/", "" },
        AddressCase { "Ipv6Loopback", "http://[::1]:8765/", "" },
        AddressCase { "OtherHost", "http://127.0.0.2:8765/", "" }),
    [](const testing::TestParamInfo<AddressCase>& row) { return row.param.name; });

TEST(EventLine, QuotesExactlyThreeHundredCharactersOfALongLine)
{
    // 400 three-byte characters: the cut must fall on a character boundary.
    std::string line;
    for (int i = 0; i < 400; ++i)
        line += "界";
    line += "\n";
    EventLineVerdict verdict = check_event_line(line);
    const auto* refused = std::get_if<EventLineRefused>(&verdict);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->message, "工作台没有正常启动。" + line.substr(0, 900));
}

TEST(EventLine, QuotesTheLineEndWhenItFitsAndTheLineAsRead)
{
    std::string line = "  not json\r\n";
    EventLineVerdict verdict = check_event_line(line);
    ASSERT_TRUE(std::holds_alternative<EventLineRefused>(verdict));
    EXPECT_EQ(std::get<EventLineRefused>(verdict).message, "工作台没有正常启动。  not json\r\n");
}

TEST(EventLine, LocalAddressTestStartsWithAByteComparison)
{
    EXPECT_TRUE(is_local_workbench_address("http://127.0.0.1:8765/"));
    EXPECT_FALSE(is_local_workbench_address("http://127.0.0.1"));
    // The parser would drop leading spaces and read "HTTP" as http; the prefix test does not.
    EXPECT_FALSE(is_local_workbench_address(" http://127.0.0.1:8765/"));
    EXPECT_FALSE(is_local_workbench_address("HTTP://127.0.0.1:8765/"));
    EXPECT_FALSE(is_local_workbench_address("http://127.0.0.2:8765/"));
    EXPECT_FALSE(is_local_workbench_address("http://127.1:8765/"));
}

TEST(EventLine, UnendedFirstLineIsNotJsonAndQuotesItsStart)
{
    std::string head = std::string(64 * 1024, 'x');
    EventLineRefused refused = refuse_unended_first_line(head);
    EXPECT_EQ(refused.message, "工作台没有正常启动。" + std::string(300, 'x'));
    EXPECT_EQ(refused.fate, ServerFate::kill);
}

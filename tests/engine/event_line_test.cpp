#include "engine/event_line.h"

#include <gtest/gtest.h>

#include <string>

using namespace kestrum_desktop;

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
            "拒绝打开非本机地址 http://127.0.0.1", ServerFate::kill }),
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

TEST(EventLine, ExaminesNothingAfterTheLocalPrefix)
{
    EXPECT_EQ(accepted_address("{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:\"}}"), "http://127.0.0.1:");
    EXPECT_EQ(accepted_address("{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:abc/\"}}"), "http://127.0.0.1:abc/");
    EXPECT_EQ(accepted_address("{\"ok\":true,\"data\":{\"url\":\"http://127.0.0.1:1@evil.example/\"}}"),
        "http://127.0.0.1:1@evil.example/");
}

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

TEST(EventLine, LocalAddressTestIsAByteComparison)
{
    EXPECT_TRUE(is_local_workbench_address("http://127.0.0.1:8765/"));
    EXPECT_FALSE(is_local_workbench_address("http://127.0.0.1"));
    EXPECT_FALSE(is_local_workbench_address(" http://127.0.0.1:8765/"));
    EXPECT_FALSE(is_local_workbench_address("http://127.0.0.2:8765/"));
    EXPECT_FALSE(is_local_workbench_address("http://127.1:8765/"));
}

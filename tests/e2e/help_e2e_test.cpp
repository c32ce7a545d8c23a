// The help a sysop gets from the binary: -h and --help print the same text
// and exit 0, it names every exit code, and every option it lists is in the
// man page too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/e2e_support.h"

namespace {

using namespace std::chrono_literals;

std::string help_from(const std::string& option, int& status) {
    e2e::Node node;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return "";
    e2e::Door door(node, {option}, {{STDOUT_FILENO, out[1]}});
    close(out[1]);
    status = door.wait_exit(5s);
    std::string text = e2e::read_for(out[0], 100ms);
    close(out[0]);
    return text;
}

TEST(Help, ShortAndLongAreTheSameAndNameTheExitCodes) {
    int short_status = -1;
    int long_status = -1;
    std::string short_help = help_from("-h", short_status);
    std::string long_help = help_from("--help", long_status);
    EXPECT_EQ(short_status, 0);
    EXPECT_EQ(long_status, 0);
    EXPECT_EQ(short_help, long_help);
    for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  157 ", "\n  255 "})
        EXPECT_NE(long_help.find(code), std::string::npos) << code << long_help;
    for (const char* file : {"TAVMER.CNF", "DOOR.SYS", "DOOR32.SYS", "QELDOS.DAT", "tavlist"})
        EXPECT_NE(long_help.find(file), std::string::npos) << file;
}

TEST(Help, EveryOptionItListsIsInTheManPage) {
    int status = -1;
    std::string help = help_from("--help", status);
    std::ifstream in(std::string(TAVMER_SOURCE_DIR) + "/man/tavmer.1");
    std::stringstream page;
    page << in.rdbuf();
    // The page writes each hyphen as \-.
    std::string text = std::regex_replace(page.str(), std::regex(R"(\\-)"), "-");
    std::regex option(R"(\n  (?:-h, )?(--[a-z]+))");
    int found = 0;
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
        ++found;
        EXPECT_NE(text.find((*it)[1].str()), std::string::npos) << (*it)[1].str();
    }
    EXPECT_GE(found, 7) << help;
}

}  // namespace

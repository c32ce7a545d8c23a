// The drop-file readers on a table of samples: the files real hosts wrote
// (tests/fixtures/dropfiles), samples written from the formats' public
// descriptions (field order, line ends, the caller's name in one field or
// two, the ANSI flags, COM0 for a local caller), and hostile files, each
// with what it must read as or the message it must fail with.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "caller/caller_info.h"
#include "caller/chain_txt.h"
#include "caller/door32_sys.h"
#include "caller/door_sys.h"
#include "caller/dorinfo_def.h"
#include "support/temp_dir.h"

namespace {

// The path is built from the source directory given at compile time, so the tests run from any
// working directory. The final slash matters, as sample names are appended directly.
const std::string FIXTURES = std::string(TAVMER_SOURCE_DIR) + "/tests/fixtures/dropfiles/";

// What a sample must read as; -1 (or "-") for a field not checked.
struct Expected {
    // The name has no mark for "not checked" and is compared in each case. The tables fill this
    // struct by position, so a new field goes at the end, or every row has to be changed.
    std::string name;
    // -1 works as the mark because no sample expects a negative number. A field that can rightly
    // be negative would need another mark.
    int local = -1;
    int port_index = -1;
    long baud = -1;
    long locked = -1;
    int ansi = -1;
    int level = -1;
    int minutes = -1;
    int node = -1;
    int lines = -1;
    // The mark is "-" and not an empty string, so that a row can demand an empty city by giving
    // "".
    std::string sysop = "-";
    std::string city = "-";
};

// Compares the global record that the last read filled, so it must run before another read. Each
// check is skipped by its mark, which lets a row name just the fields its case is about.
void expect_record(const Expected& e) {
    EXPECT_EQ(caller_info.user_name.view(), e.name);
    if (e.local >= 0) {
        EXPECT_EQ(caller_info.local_mode, e.local);
    }
    if (e.port_index >= 0) {
        EXPECT_EQ(caller_info.port_index, e.port_index);
    }
    if (e.baud >= 0) {
        EXPECT_EQ(caller_info.baud_rate, e.baud);
    }
    if (e.locked >= 0) {
        EXPECT_EQ(caller_info.locked_speed, e.locked);
    }
    if (e.ansi >= 0) {
        EXPECT_EQ(caller_info.ansi_enabled, e.ansi);
    }
    if (e.level >= 0) {
        EXPECT_EQ(caller_info.security_level, e.level);
    }
    if (e.minutes >= 0) {
        EXPECT_EQ(caller_info.minutes_left, e.minutes);
    }
    if (e.node >= 0) {
        EXPECT_EQ(caller_info.node_number, e.node);
    }
    if (e.lines >= 0) {
        EXPECT_EQ(caller_info.screen_lines, e.lines);
    }
    if (e.sysop != "-") {
        EXPECT_EQ(caller_info.sysop_name.view(), e.sysop);
    }
    if (e.city != "-") {
        EXPECT_EQ(caller_info.user_city.view(), e.city);
    }
}

// The record is cleared first, so that a field the reader leaves alone shows its starting value
// and not the one of the sample before.
DropRead read_fresh(DropReaderFunction reader, const std::string& path) {
    caller_info = CallerInfo{};
    return drop_read(reader, path);
}

// The path is relative to FIXTURES, and the reader is given outright, so nothing here depends on
// the search for a drop file.
struct RealSample {
    const char* file;
    DropReaderFunction reader;
    Expected expected;
};

// The lines of a sample, each ended by `end`.
std::string lines_text(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    // The last line gets its line end too. A case that needs an open last line cuts the text
    // afterwards.
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

// DORINFO1.DEF as RemoteAccess writes it: CR LF, 13 lines, a FOSSIL flag.
std::vector<std::string> dorinfo_lines() {
    return {"The Castle BBS",
            "Dick",
            "Dennison",
            "COM2",
            "19200 BAUD,N,8,1",
            "0",
            "Jose",
            "Canseco",
            "Middletown NY",
            "1",
            "10",
            "60",
            "-1"};
}

// CHAIN.TXT as WWIV 4 describes it: 32 lines.
std::vector<std::string> chain_lines() {
    return {"1",
            "MRBILL",
            "Bill",
            "",
            "21",
            "M",
            "16097.00",
            "05/19/89",
            "80",
            "25",
            "255",
            "1",
            "1",
            "1",
            "1",
            "2225.78",
            "F:\\WWIV\\GFILES\\",
            "F:\\WWIV\\DATA\\",
            "890519.LOG",
            "2400",
            "2",
            "MrBill's Abode",
            "MrBill",
            "83680",
            "554",
            "5050",
            "22",
            "42",
            "1",
            "8N1",
            "2400",
            "7400"};
}

class DropSample : public ::testing::Test {
  protected:
    // Writes the sample under a name and reads it with the reader.
    DropRead read(DropReaderFunction reader, const std::string& text,
                  const std::string& name = "DROP.FILE") {
        // The name matters for read_dorinfo_def, which takes the node from it. Under the default
        // name, which is no DORINFOn.DEF, the node cannot be learned that way.
        dir_.write(name, text);
        return read_fresh(reader, dir_.at(name));
    }
    TempDir dir_;
};

}  // namespace

// Every DORINFO1.DEF, CHAIN.TXT, DOOR32.SYS and DOOR.SYS that Synchronet
// and WWIV wrote for a caller, as the door reads it.
TEST(DropSamples, WhatRealHostsWroteReadsAsTheirCaller) {
    // The node column depends on the fixture's own name: "1-DORINFO1.DEF" has a prefix, so it is
    // no DORINFOn.DEF and gives 0, while WWIV's "dorinfo1.def" gives 1. A sysop's name read from
    // DOOR.SYS or CHAIN.TXT is its first word, hence "The". Local callers from DOOR32.SYS have a
    // locked speed of 0. The 15180 minutes are 253 * 60, seconds taken as they stand.
    const RealSample samples[] = {
        {"synchronet/dorinfo1/1-DORINFO1.DEF",
         read_dorinfo_def,
         {"CALLER", 0, 0, 38400, 38400, 1, 50, 238, 0, 24, "SYSOP", "DIALTOWN"}},
        {"synchronet/dorinfo1/2-DORINFO1.DEF",
         read_dorinfo_def,
         {"ANN MARIE SMITH", 0, 0, 38400, 38400, 0, 50, 238, 0, 24, "SYSOP", "SPRINGFIELD, IL"}},
        {"synchronet/dorinfo/1-DORINFO1.DEF",
         read_dorinfo_def,
         {"CALLER", 0, 0, 38400, 38400, 1, 50, 239, 0, 24, "SYSOP", "DIALTOWN"}},
        {"synchronet/dorinfo/2-DORINFO1.DEF",
         read_dorinfo_def,
         {"ANN MARIE SMITH", 0, 0, 38400, 38400, 0, 50, 238, 0, 24, "SYSOP", "SPRINGFIELD, IL"}},
        {"wwiv/stdio/dorinfo1.def",
         read_dorinfo_def,
         {"SYSOP", 0, 0, 38400, 38400, 1, 255, 253, 1, 24, "The New Sysop", "Beverly Hills, CA"}},
        {"wwiv/door32/dorinfo1.def",
         read_dorinfo_def,
         {"SYSOP", 0, 0, 38400, 38400, 1, 255, 249, 1, 24, "The New Sysop", "Beverly Hills, CA"}},
        // The real name, the alias when it is empty; seconds into minutes.
        {"synchronet/chain/1-CHAIN.TXT",
         read_chain_txt,
         {"CARL CALLER", 0, 0, 38400, 38400, 1, 50, 239, 0, 25, "Sysop", ""}},
        {"synchronet/chain/2-CHAIN.TXT",
         read_chain_txt,
         {"ANN MARIE SMITH", 0, 0, 38400, 38400, 0, 50, 238, 0, 24, "Sysop", ""}},
        {"wwiv/stdio/chain.txt",
         read_chain_txt,
         {"Sam Sysop", 0, 0, 38400, 38400, 1, 255, 254, 0, 25, "The", ""}},
        {"wwiv/door32/chain.txt",
         read_chain_txt,
         {"Sam Sysop", 0, 0, 38400, 38400, 1, 255, 250, 0, 25, "The", ""}},
        // Comm type 0: a local caller, whatever the handle says.
        {"synchronet/door32/1-DOOR32.SYS",
         read_door32_sys,
         {"Carl Caller", 1, 0, 38400, 0, 1, 50, 238, 1, 24, "Sysop", ""}},
        {"synchronet/door32/2-DOOR32.SYS",
         read_door32_sys,
         {"Ann Marie Smith", 1, 0, 38400, 0, 0, 50, 238, 1, 24, "Sysop", ""}},
        // WWIV writes seconds where the minutes belong: they are read as written.
        {"wwiv/stdio/door32.sys",
         read_door32_sys,
         {"Sam Sysop", 1, 0, 38400, 0, 1, 255, 15180, 1, 24, "Sysop", ""}},
        {"synchronet/doorsys/1-DOOR.SYS",
         read_door_sys,
         {"Caller", 0, 0, 38400, 38400, 1, 50, 239, 1, 25, "Sysop", "Dialtown"}},
        {"synchronet/doorsys/2-DOOR.SYS",
         read_door_sys,
         {"Ann Marie Smith", 0, 0, 38400, 38400, 0, 50, 238, 1, 24, "Sysop", "Springfield, IL"}},
        {"synchronet/doorsysdos/1-DOOR.SYS",
         read_door_sys,
         {"Caller", 0, 0, 38400, 38400, 1, 50, 237, 1, 25, "Sysop", "Dialtown"}},
        {"wwiv/stdio/door.sys",
         read_door_sys,
         {"Sam Sysop", 0, 0, 38400, 38400, 1, 255, 253, 0, 25, "The", "Beverly Hills, CA"}},
    };
    for (const RealSample& s : samples) {
        SCOPED_TRACE(s.file);
        DropRead result = read_fresh(s.reader, FIXTURES + s.file);
        // Stops at the first sample that cannot be read, since the cleared record would only add
        // failures that say nothing new.
        ASSERT_TRUE(result.ok) << result.error;
        expect_record(s.expected);
    }
}

// The name of a DORINFOn.DEF is its node, in any case; other names are none.
TEST(DropSamples, ADorinfoFilesNameIsItsNode) {
    // The character before the dot is one digit above 0 or a letter, and the letters go on where
    // the digits stop: A is 10, F is 15 and Z is 35.
    EXPECT_EQ(dorinfo_node_of("DORINFO1.DEF"), 1);
    EXPECT_EQ(dorinfo_node_of("dorinfo9.def"), 9);
    EXPECT_EQ(dorinfo_node_of("DORINFOA.DEF"), 10);
    EXPECT_EQ(dorinfo_node_of("DorInfoF.Def"), 15);
    EXPECT_EQ(dorinfo_node_of("DORINFOZ.DEF"), 35);
    // Each name breaks one part of the pattern or has none of it: a zero, no character, two
    // characters, another ending, a sign, a wrong first letter. 0 can mean "no node" because no
    // valid name gives it.
    for (const char* none : {"DORINFO0.DEF", "DORINFO.DEF", "DORINFO10.DEF", "DORINFO1.TXT",
                             "DORINFO#.DEF", "XORINFO1.DEF", "DOOR.SYS", ""})
        EXPECT_EQ(dorinfo_node_of(none), 0) << none;
}

TEST_F(DropSample, DorinfoAsTheFormatsDescriptionsWriteIt) {
    struct Case {
        const char* name;
        std::string text;
        std::string file;
        Expected expected;
    };
    // Builds a new list on each call, so a change made for one case does not reach another. The
    // line number counts from 1.
    auto with = [](int line, std::string value) {
        std::vector<std::string> lines = dorinfo_lines();
        lines[size_t(line - 1)] = std::move(value);
        return lines;
    };
    const Case cases[] = {
        {"RemoteAccess: CR LF, 13 lines",
         lines_text(dorinfo_lines()),
         "DORINFO1.DEF",
         {"Jose Canseco", 0, 1, 19200, 19200, 1, 10, 60, 1, 24, "Dick", "Middletown NY"}},
        {"LF line ends",
         lines_text(dorinfo_lines(), "\n"),
         "DORINFO1.DEF",
         {"Jose Canseco", 0, 1, 19200, 19200, 1, 10, 60, 1, 24, "Dick", "Middletown NY"}},
        {"12 lines, no FOSSIL line, the last without a line end",
         lines_text(dorinfo_lines()).substr(0, lines_text(dorinfo_lines()).rfind("60") + 2),
         "DORINFO1.DEF",
         {"Jose Canseco", 0, 1, 19200, 19200, 1, 10, 60, 1, -1, "-", "-"}},
        {"a local caller: COM0 at 0 baud",
         lines_text({"BBS", "Dick", "", "COM0", "0 BAUD,N,8,1", "0", "Jose", "Canseco", "", "1",
                     "10", "60"}),
         "DORINFO1.DEF",
         {"Jose Canseco", 1, 0, 0, 0, -1, -1, -1, -1, -1, "-", ""}},
        {"the caller's name in one field",
         lines_text(with(8, "")),
         "DORINFO1.DEF",
         {"Jose", -1, -1, -1, -1, -1, -1, -1, -1, -1, "-", "-"}},
        {"node 3 from the name, a lower-case one",
         lines_text(dorinfo_lines()),
         "dorinfo3.def",
         {"Jose Canseco", -1, -1, -1, -1, -1, -1, -1, 3, -1, "-", "-"}},
        {"node 11 from a letter",
         lines_text(dorinfo_lines()),
         "DORINFOB.DEF",
         {"Jose Canseco", -1, -1, -1, -1, -1, -1, -1, 11, -1, "-", "-"}},
        {"ASCII",
         lines_text(with(10, "0")),
         "DORINFO1.DEF",
         {"Jose Canseco", -1, -1, -1, -1, 0, -1, -1, -1, -1, "-", "-"}},
        {"Avatar counts as ANSI",
         lines_text(with(10, "2")),
         "DORINFO1.DEF",
         {"Jose Canseco", -1, -1, -1, -1, 1, -1, -1, -1, -1, "-", "-"}},
        {"COM2: with a colon, blanks around the values",
         lines_text(with(4, " COM2: ")),
         "DORINFO1.DEF",
         {"Jose Canseco", 0, 1, -1, -1, -1, -1, -1, -1, -1, "-", "-"}},
        {"115200 baud: shown as 65535, the line as the host set it",
         lines_text(with(5, "115200 BAUD,N,8,1")),
         "DORINFO1.DEF",
         {"Jose Canseco", -1, -1, 65535, 0, -1, -1, -1, -1, -1, "-", "-"}},
        {"a DOS end-of-file mark after the last line",
         lines_text(dorinfo_lines()) + "\x1a",
         "DORINFO1.DEF",
         {"Jose Canseco", -1, -1, -1, -1, -1, -1, 60, -1, -1, "-", "-"}},
        {"no sysop's name: Sysop",
         lines_text(with(2, "")),
         "DORINFO1.DEF",
         {"Jose Canseco", -1, -1, -1, -1, -1, -1, -1, -1, -1, "Sysop", "-"}},
        {"32767 minutes stay, more are held there",
         lines_text(with(12, "99999")),
         "DORINFO1.DEF",
         {"Jose Canseco", -1, -1, -1, -1, -1, -1, 32767, -1, -1, "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file name is passed on because it is part of the input: the same text gives node 3
        // as dorinfo3.def and node 11 as DORINFOB.DEF.
        DropRead result = read(read_dorinfo_def, c.text, c.file);
        ASSERT_TRUE(result.ok) << result.error;
        expect_record(c.expected);
    }
}

TEST_F(DropSample, ChainTxtAsTheFormatsDescriptionsWriteIt) {
    struct Case {
        const char* name;
        std::string text;
        Expected expected;
    };
    // The changes are made on the full 32 lines and the list is cut last, so a change may name a
    // line that is then dropped. The index is not checked, so line numbers must lie between 1 and
    // 32.
    auto with = [](std::vector<std::pair<int, std::string>> changes, size_t count = 32) {
        std::vector<std::string> lines = chain_lines();
        for (auto& [line, value] : changes)
            lines[size_t(line - 1)] = value;
        lines.resize(count);
        return lines;
    };
    const Case cases[] = {
        {"WWIV 4: 32 lines, CR LF",
         lines_text(chain_lines()),
         {"Bill", 0, 1, 2400, 2400, 1, 255, 37, 0, 25, "MrBill", ""}},
        {"LF line ends",
         lines_text(chain_lines(), "\n"),
         {"Bill", 0, 1, 2400, 2400, 1, 255, 37, 0, 25, "MrBill", ""}},
        {"30 lines, as Synchronet writes it: no port speed",
         lines_text(with({}, 30)),
         {"Bill", 0, 1, 2400, 2400, -1, -1, -1, -1, -1, "MrBill", "-"}},
        {"21 lines, up to the COM port",
         lines_text(with({}, 21)),
         {"Bill", 0, 1, 2400, 2400, -1, -1, 37, -1, -1, "Sysop", "-"}},
        {"the console: remote 0 and KB",
         lines_text(with({{15, "0"}, {20, "KB"}, {21, "0"}})),
         {"Bill", 1, 0, 0, 2400, -1, -1, -1, -1, -1, "-", "-"}},
        {"remote on port 0 is at the console",
         lines_text(with({{21, "0"}})),
         {"Bill", 1, 0, -1, -1, -1, -1, -1, -1, -1, "-", "-"}},
        {"no real name: the alias",
         lines_text(with({{3, ""}})),
         {"MRBILL", -1, -1, -1, -1, -1, -1, -1, -1, -1, "-", "-"}},
        {"no ANSI",
         lines_text(with({{14, "0"}})),
         {"Bill", -1, -1, -1, -1, 0, -1, -1, -1, -1, "-", "-"}},
        {"whole seconds, 59 of them: no minute",
         lines_text(with({{16, "59"}})),
         {"Bill", -1, -1, -1, -1, -1, -1, 0, -1, -1, "-", "-"}},
        {"seconds with blanks in front, as WWIV 5 writes them",
         lines_text(with({{16, "   15046.00"}})),
         {"Bill", -1, -1, -1, -1, -1, -1, 250, -1, -1, "-", "-"}},
        {"a 23-line screen",
         lines_text(with({{10, "23"}})),
         {"Bill", -1, -1, -1, -1, -1, -1, -1, -1, 23, "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropRead result = read(read_chain_txt, c.text);
        ASSERT_TRUE(result.ok) << result.error;
        expect_record(c.expected);
        // rfind with position 0 tests whether the name begins with "WWIV 4". Renaming that case
        // would drop these extra checks without a failure.
        if (std::string(c.name).rfind("WWIV 4", 0) == 0) {
            EXPECT_EQ(caller_info.uploads, 22);
            EXPECT_EQ(caller_info.downloads, 1);
            EXPECT_EQ(caller_info.last_call_date.view(), "05/19/89");
        }
    }
}

// Hostile and broken files end with the line and what is wrong with it.
TEST_F(DropSample, BadValuesFailWithTheLineAndWhy) {
    struct Case {
        const char* name;
        DropReaderFunction reader;
        std::string text;
        std::string error;
    };
    // Spoils one line of a good file, so that the error can come from that line alone. The lambda
    // returns finished text, unlike the one in the tests of good files, which returns lines.
    auto dorinfo = [](int line, std::string value) {
        std::vector<std::string> lines = dorinfo_lines();
        lines[size_t(line - 1)] = std::move(value);
        return lines_text(lines);
    };
    auto chain = [](int line, std::string value) {
        std::vector<std::string> lines = chain_lines();
        lines[size_t(line - 1)] = std::move(value);
        return lines_text(lines);
    };
    const Case cases[] = {
        {"DORINFO: a printer for a port", read_dorinfo_def, dorinfo(4, "LPT1"),
         "line 4 (\"LPT1\") is not a COM port (COM0 to COM999)"},
        {"DORINFO: COM without a number", read_dorinfo_def, dorinfo(4, "COM"),
         "line 4 (\"COM\") is not a COM port (COM0 to COM999)"},
        {"DORINFO: a four-digit port", read_dorinfo_def, dorinfo(4, "COM1000"),
         "line 4 (\"COM1000\") is not a COM port (COM0 to COM999)"},
        {"DORINFO: no speed", read_dorinfo_def, dorinfo(5, "FAST BAUD,N,8,1"),
         "line 5 (\"FAST BAUD,N,8,1\") does not begin with a speed"},
        {"DORINFO: graphics out of range", read_dorinfo_def, dorinfo(10, "4"),
         "line 10 (\"4\") is out of range"},
        {"DORINFO: graphics as a word", read_dorinfo_def, dorinfo(10, "ANSI"),
         "line 10 (\"ANSI\") is not a number"},
        {"DORINFO: minutes as a word", read_dorinfo_def, dorinfo(12, "lots"),
         "line 12 (\"lots\") is not a number"},
        {"DORINFO: ends before the minutes", read_dorinfo_def,
         lines_text({"BBS", "Sysop", "", "COM1", "2400 BAUD,N,8,1", "0", "Jose"}),
         "ends after line 7, before line 12 (the minutes left)"},
        {"DORINFO: empty", read_dorinfo_def, "", "is empty"},
        {"DORINFO: NUL bytes and no line end", read_dorinfo_def, std::string(4096, '\0'),
         "ends after line 1, before line 12 (the minutes left)"},
        {"DORINFO: escape sequences in a bad line are not passed on", read_dorinfo_def,
         dorinfo(11, "\x1b[2J\x07"), "line 11 (\"?[2J?\") is not a number"},
        {"DORINFO: a long bad line is cut in the message", read_dorinfo_def,
         dorinfo(12, std::string(300, '9')),
         "line 12 (\"" + std::string(40, '9') + "...\") is not a number"},
        {"CHAIN: the record number as a word", read_chain_txt, chain(1, "one"),
         "line 1 (\"one\") is not a number"},
        {"CHAIN: ANSI 2", read_chain_txt, chain(14, "2"), "line 14 (\"2\") is out of range"},
        {"CHAIN: remote as a word", read_chain_txt, chain(15, "yes"),
         "line 15 (\"yes\") is not a number"},
        {"CHAIN: seconds with two points", read_chain_txt, chain(16, "12.3.4"),
         "line 16 (\"12.3.4\") is not a number"},
        {"CHAIN: seconds with an exponent", read_chain_txt, chain(16, "1e5"),
         "line 16 (\"1e5\") is not a number"},
        {"CHAIN: a speed that is no speed", read_chain_txt, chain(20, "fast"),
         "line 20 (\"fast\") is not a speed or KB"},
        {"CHAIN: a port out of range", read_chain_txt, chain(21, "1000"),
         "line 21 (\"1000\") is out of range"},
        {"CHAIN: ends before the port", read_chain_txt, lines_text({"1", "A", "B"}),
         "ends after line 3, before line 21 (the COM port)"},
        {"CHAIN: a number out of 32 bits", read_chain_txt, chain(11, "99999999999"),
         "line 11 (\"99999999999\") is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The CHAIN.TXT cases use this name too: the reader is chosen by the case, and the
        // expected errors do not hold the file's name.
        DropRead result = read(c.reader, c.text, "DORINFO1.DEF");
        EXPECT_FALSE(result.ok);
        // Zero here means the file was opened and its content was at fault; a failed open gives
        // the system's error number instead.
        EXPECT_EQ(result.open_error, 0);
        // The whole message is compared, because it is shown to the person who has to mend the
        // file, and the line number in it is what they go by.
        EXPECT_EQ(result.error, c.error);
    }
}

// Lines longer than any field, NUL bytes and control bytes in the texts:
// each line stays one line, every text within its field.
TEST_F(DropSample, OverlongAndBinaryLinesStayOneLineEach) {
    // The long lines sit before the values checked below. If a reader took the rest of a long line
    // for a new one, the later fields would move, and the minutes would no longer be 60.
    std::vector<std::string> lines = dorinfo_lines();
    lines[0] = std::string(100000, 'B');  // the BBS's name
    lines[6] = std::string(5000, 'J');    // the first name
    // The length 8 is given because the text holds a NUL; without it the string would end at "Mid"
    // before the test began.
    lines[8] = std::string("Mid\0town", 8);
    DropRead result = read(read_dorinfo_def, lines_text(lines));
    ASSERT_TRUE(result.ok) << result.error;
    // A full field shows that the 5000 characters were cut to what fits, neither refused nor left
    // empty.
    EXPECT_EQ(caller_info.user_name.size(), caller_info.user_name.capacity());
    // The text ends at the NUL, and "town" is dropped with the rest of that line, not read as the
    // next one.
    EXPECT_EQ(caller_info.user_city.view(), "Mid");
    EXPECT_EQ(caller_info.minutes_left, 60);

    std::vector<std::string> chain = chain_lines();
    // Both names are longer than 65535 characters, so a length kept in 16 bits would go wrong
    // here. They use different letters, which shows that the real name was taken and not the
    // alias.
    chain[1] = std::string(70000, 'A');
    chain[2] = std::string(70000, 'R');
    result = read(read_chain_txt, lines_text(chain, "\n"));
    ASSERT_TRUE(result.ok) << result.error;
    // The name field holds 32 characters, the same limit that the DOOR.SYS tests meet.
    EXPECT_EQ(caller_info.user_name.view(), std::string(32, 'R'));
    EXPECT_EQ(caller_info.minutes_left, 37);
}

// One shape for every reader: a file that cannot be opened says why.
TEST_F(DropSample, EveryReaderTellsAFileThatCannotBeOpenedAlike) {
    // The list is written out by hand, so a new reader has to be added here to be held to the same
    // rule.
    for (DropReaderFunction reader :
         {read_door_sys, read_door32_sys, read_dorinfo_def, read_chain_txt}) {
        DropRead result = read_fresh(reader, dir_.at("NOT-THERE"));
        EXPECT_FALSE(result.ok);
        // open_error keeps the system's number, so a caller can tell a missing file from a bad one
        // without comparing the text.
        EXPECT_EQ(result.open_error, ENOENT);
        EXPECT_EQ(result.error, "No such file or directory");
    }
}

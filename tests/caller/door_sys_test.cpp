// The DOOR.SYS reader on whole files: a typical long form, then single
// lines changed or the file cut short, and the node rule of each form.
#include "caller/door_sys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "caller/caller_info.h"
#include "support/temp_dir.h"

namespace {

// A DOOR.SYS as hosts write it, line by line (line n is lines[n - 1]).
class DoorSysFile {
  public:
    explicit DoorSysFile(const std::string& main_dir)
        : lines_{"COM2:",
                 "2400",
                 "8",
                 "3",
                 "19200",
                 "Y",
                 "Y",
                 "Y",
                 "Y",
                 "John Smith",
                 "Springfield",
                 "217-555-1234",
                 "217-555-9876",
                 "SECRET",
                 "110",
                 "1234",
                 "01/15/94",
                 "3600",
                 "60",
                 "GR",
                 "24",
                 "Y",
                 "1,2,3",
                 "1",
                 "12/31/99",
                 "12345",
                 "Z",
                 "17",
                 "42",
                 "1000",
                 "99999",
                 "/bbs/files",
                 main_dir,
                 "SYSOP",
                 "Jane Doe",
                 "ALIAS",
                 "00:05",
                 "Y",
                 "Y",
                 "Y",
                 "3",
                 "7",
                 "01/01/94",
                 "12:00",
                 "12:30",
                 "100",
                 "50",
                 "1000",
                 "2000",
                 "NONE",
                 "0",
                 "0"} {}

    DoorSysFile& set(int line, const std::string& text) {
        lines_.at(line - 1) = text;
        return *this;
    }
    // Keeps the first lines and drops the rest, which is how a short form or a broken-off file is
    // made. A count above the present size would append empty lines instead.
    DoorSysFile& first(int count) {
        lines_.resize(count);
        return *this;
    }
    DoorSysFile& line_end(const std::string& end) {
        line_end_ = end;
        return *this;
    }
    // Leaves the last line open, so the reader meets the end of the file where it would otherwise
    // find a line end.
    DoorSysFile& no_final_line_end() {
        final_line_end_ = false;
        return *this;
    }

    std::string bytes() const {
        std::string text;
        for (size_t i = 0; i < lines_.size(); ++i) {
            text += lines_[i];
            // Writing the test as i + 1 < size() avoids size() - 1, which would wrap around for an
            // empty list. With no lines the loop never runs and the result is an empty file.
            if (final_line_end_ || i + 1 < lines_.size()) text += line_end_;
        }
        return text;
    }

  private:
    std::vector<std::string> lines_;
    std::string line_end_ = "\n";
    bool final_line_end_ = true;
};

constexpr int16_t LINE_4_NODE = 3;

class DoorSys : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reader finds its files through drop_dir, so the temporary directory must fit there
        // whole. A failed assertion here keeps the test body from running with a path that does
        // not lead to the files.
        ASSERT_LE(dir_.path().size(), caller_info.drop_dir.capacity());
        reset();
    }

    // Tables of cases call this before each case, because caller_info is global and the directory
    // lives as long as the test. Without it a value or a lock file from one case could decide the
    // next.
    void reset() {
        caller_info = CallerInfo{};
        // Comes after the record is cleared, since clearing it also empties drop_dir.
        caller_info.drop_dir.assign(dir_.path());
        // Removing a file that is not there is no error, so this works for cases that never made
        // one.
        std::filesystem::remove(lock_path());
    }
    DoorSysFile file() const { return DoorSysFile(dir_.path()); }
    std::string lock_path() const { return dir_.at("DUMMYLOK.DAT"); }
    // Passing false creates nothing but removes nothing either; the file is absent because reset()
    // ran before.
    void lock_file(bool present) {
        if (present) dir_.write("DUMMYLOK.DAT", "");
    }

    // Writes the file and reads it; the reader must report success.
    void read(const DoorSysFile& door_sys) {
        dir_.write("DOOR.SYS", door_sys.bytes());
        // A fatal assertion in a helper leaves the helper and not the test, so the checks after
        // read() still run and may fail as well.
        ASSERT_TRUE(drop_read(read_door_sys, door_sys_path()).ok);
    }

    TempDir dir_;
};

TEST_F(DoorSys, LongFormFillsTheRecord) {
    // Both line ends must give the same record. A carriage return left on a value would show up in
    // the text comparisons.
    for (const char* end : {"\n", "\r\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
        reset();
        read(file().line_end(end));
        EXPECT_EQ(caller_info.local_mode, 0);
        // "COM2:" means a remote caller on the second port, and ports are counted from 0 in the
        // record: 2 - 1 = 1.
        EXPECT_EQ(caller_info.port_index, 1);
        EXPECT_EQ(caller_info.baud_rate, 2400);
        EXPECT_EQ(caller_info.node_number, LINE_4_NODE);
        EXPECT_EQ(caller_info.locked_speed, 19200);
        EXPECT_EQ(caller_info.user_name.view(), "John Smith");
        EXPECT_EQ(caller_info.user_city.view(), "Springfield");
        EXPECT_EQ(caller_info.home_phone.view(), "217-555-1234");
        EXPECT_EQ(caller_info.business_phone.view(), "217-555-9876");
        EXPECT_EQ(caller_info.user_password.view(), "SECRET");
        EXPECT_EQ(caller_info.security_level, 110);
        EXPECT_EQ(caller_info.times_on, 1234);
        EXPECT_EQ(caller_info.last_call_date.view(), "01/15/94");
        EXPECT_EQ(caller_info.minutes_left, 60);
        EXPECT_EQ(caller_info.ansi_enabled, 1);
        EXPECT_EQ(caller_info.screen_lines, 24);
        EXPECT_EQ(caller_info.expiration_date.view(), "12/31/99");
        EXPECT_EQ(caller_info.uploads, 17);
        EXPECT_EQ(caller_info.downloads, 42);
        EXPECT_EQ(caller_info.main_dir.view(), dir_.path());
        // Only the first word of line 35.
        EXPECT_EQ(caller_info.sysop_name.view(), "Jane");
        EXPECT_EQ(caller_info.time_credit, 7);
    }
}

TEST_F(DoorSys, PortWordGivesLocalModeOrPortIndex) {
    // The number after COM, less one, is the port index, with or without the colon and with more
    // than one digit: "COM10:" gives 9. A zero, a missing number or another word means local mode,
    // and the index is then 0 rather than -1.
    struct Case {
        const char* word;
        int local_mode;
        int port_index;
    } const cases[] = {
        {"COM0:", 1, 0}, {"COM1:", 0, 0},  {"COM2:", 0, 1}, {"COM4:", 0, 3}, {"COM5:", 0, 4},
        {"COM1", 0, 0},  {"COM10:", 0, 9}, {"COM", 1, 0},   {"LOCAL", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        reset();
        read(file().set(1, c.word));
        EXPECT_EQ(caller_info.local_mode, c.local_mode);
        EXPECT_EQ(caller_info.port_index, c.port_index);
        EXPECT_EQ(caller_info.baud_rate, 2400);
    }
}

TEST_F(DoorSys, LockedSpeedFollowsLineFive) {
    struct Case {
        const char* connect;
        const char* locked;
        unsigned baud_rate;
        unsigned locked_speed;
    } const cases[] = {
        {"2400", "N", 2400, 2400},  {"38400", "N", 38400, 38400},
        {"2400", "Y", 2400, 19200}, {"2400", "38400", 2400, 38400},
        {"2400", "n", 2400, 0},     {"9600", "57600", 9600, 57600},
        {"2400", "No", 2400, 2400}, {"115200", "115200", 115200 - 65536, 115200 - 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locked);
        reset();
        read(file().set(2, c.connect).set(5, c.locked));
        EXPECT_EQ(caller_info.baud_rate, c.baud_rate);
        EXPECT_EQ(caller_info.locked_speed, c.locked_speed);
        EXPECT_EQ(caller_info.user_name.view(), "John Smith");
    }
}

TEST_F(DoorSys, GraphicsOnlyForCapitalGR) {
    // The whole word must be "GR" in capitals: "GRX" begins with it and still leaves graphics off.
    struct Case {
        const char* word;
        int ansi_enabled;
    } const cases[] = {{"GR", 1}, {"gr", 0}, {"NG", 0}, {"7E", 0}, {"GRX", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        reset();
        read(file().set(20, c.word));
        EXPECT_EQ(caller_info.ansi_enabled, c.ansi_enabled);
        EXPECT_EQ(caller_info.screen_lines, 24);
    }
}

TEST_F(DoorSys, LongTextsAreCutAndTheNextFieldsStayInStep) {
    // The text has 50 characters, longer than each of the five fields it is put into, so each is
    // cut at its own limit. The short fields between and after them must still come from their own
    // lines.
    const std::string long_text = "Bartholomew Fitzgerald Montgomery-Smythe the Third";
    read(file()
             .set(10, long_text)
             .set(11, long_text)
             .set(12, long_text)
             .set(13, long_text)
             .set(14, long_text)
             .set(17, "01/15/1994")
             .set(25, "12/31/1999")
             .set(35, "Bartholomew-Fitzgerald Smythe"));
    EXPECT_EQ(caller_info.user_name.view(), long_text.substr(0, 32));
    EXPECT_EQ(caller_info.user_city.view(), long_text.substr(0, 30));
    EXPECT_EQ(caller_info.home_phone.view(), long_text.substr(0, 15));
    EXPECT_EQ(caller_info.business_phone.view(), long_text.substr(0, 14));
    EXPECT_EQ(caller_info.user_password.view(), long_text.substr(0, 20));
    EXPECT_EQ(caller_info.security_level, 110);
    // The date fields differ by one character: this one keeps 8, so "01/15/1994" ends in "19",
    // while the expiration date keeps 9 and ends in "199".
    EXPECT_EQ(caller_info.last_call_date.view(), "01/15/19");
    EXPECT_EQ(caller_info.minutes_left, 60);
    EXPECT_EQ(caller_info.expiration_date.view(), "12/31/199");
    EXPECT_EQ(caller_info.uploads, 17);
    // Two rules meet here: the first word, "Bartholomew-Fitzgerald", is taken and then cut to 15
    // characters.
    EXPECT_EQ(caller_info.sysop_name.view(), "Bartholomew-Fit");
    EXPECT_EQ(caller_info.time_credit, 7);
}

TEST_F(DoorSys, ConferenceLineOfAnyLengthIsSkippedWhole) {
    for (size_t length : {0, 97, 98, 99, 196, 300}) {
        SCOPED_TRACE(length);
        reset();
        read(file().set(23, std::string(length, '1')));
        EXPECT_EQ(caller_info.expiration_date.view(), "12/31/99");
        EXPECT_EQ(caller_info.uploads, 17);
        EXPECT_EQ(caller_info.time_credit, 7);
    }
}

TEST_F(DoorSys, ShortFormNodeNeedsTheLockFileUnlessPCBoard) {
    struct Case {
        const char* name;
        int lines;
        bool final_line_end;
        int pcboard_mode;
        bool lock_file;
        int node_number;
    } const cases[] = {
        {"35 lines, no lock file", 35, true, 0, false, 0},
        {"35 lines, lock file", 35, true, 0, true, LINE_4_NODE},
        {"35 lines, pcboard", 35, true, 1, false, LINE_4_NODE},
        {"35 lines, pcboard, lock file", 35, true, 1, true, LINE_4_NODE},
        {"35 lines, no final line end", 35, false, 0, false, 0},
        {"39 lines, no lock file", 39, true, 0, false, 0},
        {"39 lines, lock file", 39, true, 0, true, LINE_4_NODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Set after reset(), which would put the mode back to 0.
        caller_info.pcboard_mode = static_cast<uint8_t>(c.pcboard_mode);
        lock_file(c.lock_file);
        DoorSysFile door_sys = file().first(c.lines);
        if (!c.final_line_end) door_sys.no_final_line_end();
        read(door_sys);
        EXPECT_EQ(caller_info.node_number, c.node_number);
        EXPECT_EQ(caller_info.time_credit, 0);
        EXPECT_EQ(caller_info.sysop_name.view(), "Jane");
    }
}

TEST_F(DoorSys, ShortFormFindsTheLockFileWithoutRegardToCase) {
    // A small-letter name must be found as well. reset() does not delete this spelling on a
    // case-sensitive file system, so it is used in a test of its own, with its own directory.
    dir_.write("dummylok.dat", "");
    read(file().first(35));
    EXPECT_EQ(caller_info.node_number, LINE_4_NODE);
}

TEST_F(DoorSys, LongFormNodeFollowsLineForty) {
    struct Case {
        const char* line_40;
        bool lock_file;
        int node_number;
    } const cases[] = {
        {"N", true, 0},
        {"No", false, 0},
        {"Y", false, LINE_4_NODE},
        {"n", false, LINE_4_NODE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line_40);
        reset();
        lock_file(c.lock_file);
        read(file().set(40, c.line_40));
        EXPECT_EQ(caller_info.node_number, c.node_number);
    }
}

TEST_F(DoorSys, TimeCreditOnlyWithLineFortyTwo) {
    struct Case {
        const char* name;
        int lines;
        const char* line_42;
        bool final_line_end;
        int time_credit;
    } const cases[] = {
        {"52 lines", 52, "-15", true, -15},
        {"42 lines", 42, "-15", true, -15},
        {"42 lines, no final line end", 42, "-15", false, -15},
        {"41 lines", 41, "-15", true, 0},
        {"40 lines", 40, "-15", true, 0},
        {"no number", 52, "none", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // The value is set before the file is cut: with 40 or 41 lines left, set(42) would throw.
        DoorSysFile door_sys = file().set(42, c.line_42).first(c.lines);
        if (!c.final_line_end) door_sys.no_final_line_end();
        read(door_sys);
        EXPECT_EQ(caller_info.time_credit, c.time_credit);
        // The long form does not look for the lock file.
        EXPECT_EQ(caller_info.node_number, LINE_4_NODE);
    }
}

TEST_F(DoorSys, FileEndingEarlyKeepsZerosAndStartsLocal) {
    // An empty DOOR.SYS is still a successful read, as read() asserts. With no port word the
    // caller counts as local.
    read(file().first(0));
    EXPECT_EQ(caller_info.local_mode, 1);
    EXPECT_EQ(caller_info.port_index, 0);
    EXPECT_EQ(caller_info.baud_rate, 0);

    reset();
    // Twelve lines end with the home phone, so that field is filled and the ones after it keep
    // what reset() gave them.
    read(file().first(12));
    EXPECT_EQ(caller_info.port_index, 1);
    EXPECT_EQ(caller_info.home_phone.view(), "217-555-1234");
    EXPECT_TRUE(caller_info.business_phone.empty());
    EXPECT_EQ(caller_info.security_level, 0);
    EXPECT_TRUE(caller_info.main_dir.empty());
}

TEST_F(DoorSys, FoundWithoutRegardToCaseAndMissingReportsOne) {
    // Old values are planted to show what a failed open touches: the name and the city are
    // emptied, while the phone number stays.
    caller_info.user_name.assign("Earlier Caller");
    caller_info.user_city.assign("Earlier City");
    caller_info.home_phone.assign("555");
    // Calls drop_read directly, because the read() helper demands success.
    EXPECT_FALSE(drop_read(read_door_sys, door_sys_path()).ok);
    EXPECT_TRUE(caller_info.user_name.empty());
    EXPECT_TRUE(caller_info.user_city.empty());
    EXPECT_EQ(caller_info.home_phone.view(), "555");

    dir_.write("door.sys", file().bytes());
    // The path is asked for again now that the file exists, so the search by name runs anew and
    // can find the small-letter file.
    EXPECT_TRUE(drop_read(read_door_sys, door_sys_path()).ok);
    EXPECT_EQ(caller_info.user_name.view(), "John Smith");
}

}  // namespace

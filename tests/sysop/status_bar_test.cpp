// The status bar's pages as the sysop sees them on rows 23 and 24, and its
// clock, through whole runs of the door.
#include <gtest/gtest.h>

#include <string>

#include "support/node_files.h"
#include "support/scenario.h"
#include "sysop_scenario.h"

namespace {

constexpr int BAR_TOP = 23;
constexpr int BAR_BOTTOM = 24;
constexpr char BAR_ATTR = '\x70';
constexpr char BLINK_ATTR = '\xf0';

std::string row80(std::string text) {
    text.resize(80, ' ');
    return text;
}

std::string padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

// Page 0's first row: node, speed field, name, start time and clock.
std::string summary_row(const std::string& speed, const std::string& clock) {
    return row80(" 1 (" + speed + ") " + padded("John Caller", 35) + std::string(21, ' ') +
                 "10:00  " + clock);
}

const std::string SUMMARY_BOTTOM =
    row80(" 12/22/26  TO =   12    Level =  30    U =    5    D =   17        [End]=Keys");
const std::string KEYS_TOP =
    row80("            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat");
const std::string KEYS_BOTTOM =
    row80("          [Home] = User Info      [CF10] = Answer Page      [\x18\x19] = Time");
const std::string DETAILS_TOP =
    row80(" Springfield, ST                 Home : 555-123-4567    Bus : 555-765-4321 ");

std::string details_bottom(const std::string& password_field) {
    return row80(" Pwrd : " + password_field +
                 "   Subscription : 12/31/99   Page : 24  Chars : CP437");
}

// Page 0 has only the clock's colon blinking.
std::string summary_attrs() {
    std::string attrs(80, BAR_ATTR);
    attrs[76] = BLINK_ATTR;
    return attrs;
}

void expect_bar(const ScenarioResult& r, const std::string& top, const std::string& bottom,
                const std::string& top_attrs) {
    EXPECT_EQ(r.screen.rows[BAR_TOP], top) << r.transcript();
    EXPECT_EQ(r.screen.rows[BAR_BOTTOM], bottom);
    EXPECT_EQ(r.screen.attrs[BAR_TOP], top_attrs);
    EXPECT_EQ(r.screen.attrs[BAR_BOTTOM], std::string(80, BAR_ATTR));
}

// Waits at the first prompt, presses the keys, then throws the caller out
// so that the bar is left as the keys made it.
Script at_prompt(const std::vector<pc::Key>& keys) {
    Script s;
    s.expect_caller(ANY_KEY_PROMPT);
    for (pc::Key k : keys)
        s.sysop_key(k.ascii, k.scan);
    s.sysop_f8();
    return s;
}

const pc::Key HOME{0, pc::SCAN_HOME};
const pc::Key END{0, pc::SCAN_END};
const pc::Key PGDN{0, pc::SCAN_PGDN};

}  // namespace

TEST(StatusBar, PagesShowTheCallerAndTheKeys) {
    struct Case {
        const char* name;
        std::vector<pc::Key> keys;
        std::string top, bottom, top_attrs;
    };
    const std::string plain(80, BAR_ATTR);
    const std::string details_bottom_row = details_bottom("******      ");
    Case cases[] = {
        {"page 0 at start", {}, summary_row(" 2400", "10:00"), SUMMARY_BOTTOM, summary_attrs()},
        {"End: keys", {END}, KEYS_TOP, KEYS_BOTTOM, plain},
        {"PgDn: details", {PGDN}, DETAILS_TOP, details_bottom_row, plain},
        {"Home after End",
         {END, HOME},
         summary_row(" 2400", "10:00"),
         SUMMARY_BOTTOM,
         summary_attrs()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult r = run_door(sysop_node(), at_prompt(c.keys));
        EXPECT_TRUE(ended_with(r, 0));
        expect_bar(r, c.top, c.bottom, c.top_attrs);
        // The bar is the sysop's: nothing of it reaches the caller.
        for (const char* text : {"[End]=Keys", "Dos Shell", "Pwrd", "\x1b[0;30;47m"})
            EXPECT_EQ(r.caller.find(text), std::string::npos) << text;
    }
}

TEST(StatusBar, SpeedFieldAndMaskedPassword) {
    struct Case {
        const char* name;
        DoorSys door_sys;
        std::string top, bottom;
    };
    Case cases[] = {
        {"remote at 38400", DoorSys().set(2, "38400"), summary_row("38400", "10:00"),
         SUMMARY_BOTTOM},
        {"local caller", local_caller(), summary_row("Local", "10:00"), SUMMARY_BOTTOM},
        {"eight characters", DoorSys().set(14, "PASSWORD"), DETAILS_TOP,
         details_bottom("********    ")},
        {"no password", DoorSys().set(14, ""), DETAILS_TOP, details_bottom(std::string(12, ' '))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool details = c.top == DETAILS_TOP;
        Script s;
        if (c.door_sys.get(1) == "COM0:")
            s.expect_local(ANY_KEY_PROMPT);
        else
            s.expect_caller(ANY_KEY_PROMPT);
        if (details) s.sysop_pgdn();
        s.sysop_f8();
        ScenarioResult r = run_door(sysop_node(c.door_sys), s);
        EXPECT_TRUE(ended_with(r, 0));
        expect_bar(r, c.top, c.bottom, details ? std::string(80, BAR_ATTR) : summary_attrs());
        EXPECT_EQ(r.console.find("PASSWORD"), std::string::npos);
    }
}

TEST(StatusBar, ClockRefreshesOncePerMinuteOnPageZero) {
    // The door starts at 10:00:30, so a refresh shows in the minutes.
    struct Case {
        const char* name;
        Script script;
        std::string top;
    };
    Case cases[] = {
        {"59 s after the first poll: not yet", Script().at(59).sysop_f8(),
         summary_row(" 2400", "10:00")},
        {"60 s after it: refreshed", Script().at(60).sysop_f8(), summary_row(" 2400", "10:01")},
        {"page 2 is left alone", Script().at(10).sysop_end().at(130).sysop_f8(), KEYS_TOP},
        {"page 4 is left alone", Script().at(10).sysop_pgdn().at(130).sysop_f8(), DETAILS_TOP},
        {"Home shows the time at once", Script().at(10).sysop_end().at(50).sysop_home().sysop_f8(),
         summary_row(" 2400", "10:01")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node = sysop_node();
        node.start_time = SCENARIO_START_TIME + 30;
        ScenarioResult r = run_door(node, c.script);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_EQ(r.screen.rows[BAR_TOP], c.top) << r.transcript();
        bool page0 = c.top != KEYS_TOP && c.top != DETAILS_TOP;
        EXPECT_EQ(r.screen.attrs[BAR_TOP], page0 ? summary_attrs() : std::string(80, BAR_ATTR));
    }
}

TEST(StatusBar, RefreshWritesOnlyTheClockCells) {
    Node node = sysop_node();
    node.start_time = SCENARIO_START_TIME + 30;
    ScenarioResult r = run_door(node, Script().at(200).sysop_f8());
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.screen.rows[BAR_TOP], summary_row(" 2400", "10:03"));
    // The bar itself was drawn once, at start-up; the refreshes went to the
    // cells, not through the console.
    EXPECT_EQ(r.console.find("John Caller"), r.console.rfind("John Caller"));
    EXPECT_EQ(r.console.find("10:01"), std::string::npos);
}

TEST(StatusBar, TextGoesOnWhereItWasInBrightYellow) {
    // A caller without ANSI: no colour of the door's own follows the bar,
    // so the text after it shows the colour the bar left behind.
    Node node = sysop_node(DoorSys().set(20, "NG"));
    node.file("LIST", "story 9\r\n").file("story", "Tale\r\n");
    Script s;
    s.expect_caller("Press [Any Key] To Continue ").sysop_end().caller_sends("x");
    s.expect_caller("Tale").expect_caller("Continue ").sysop_f8();
    ScenarioResult r = run_door(node, s);
    ASSERT_TRUE(ended_with(r, 0));

    int prompt_row = screen_row_of(r, "Welcome") + 4;
    // The prompt was erased in place and the screen went on under it.
    EXPECT_EQ(r.screen.rows[prompt_row], row80("")) << r.transcript();
    EXPECT_EQ(r.screen.rows[prompt_row + 1], row80("Tale"));
    EXPECT_EQ(r.screen.attrs[prompt_row + 1].substr(0, 4), std::string(4, '\x0e'));
    EXPECT_EQ(r.screen.rows[BAR_TOP], KEYS_TOP);
    EXPECT_NE(r.console.find("[\x18\x19] = Time\x1b[0;1;33m"), std::string::npos);
}

TEST(StatusBar, DropFileTextIsShownNeverObeyed) {
    // Control bytes in the drop file's fields are the sysop's to see, not
    // the console's to act on: the bar and the text area stay as they are.
    DoorSys door_sys;
    door_sys.set(10, "\x1b[2J\x1b[1;1HEvil\x07");
    door_sys.set(11, "Tab\tCity\x1b[5A");
    door_sys.set(35, "Sam\x1b[2J");
    const std::string summary =
        summary_row(" 2400", "10:00").replace(11, 35, padded("?[2J?[1;1HEvil?", 35));

    ScenarioResult r = run_door(sysop_node(door_sys), at_prompt({PGDN}));
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.screen.rows[BAR_TOP].substr(0, 30), padded(" Tab?City?[5A", 30)) << r.transcript();
    EXPECT_NE(screen_row_of(r, "Welcome"), -1);

    // The chat greeting shows the sysop's name as glyphs; the caller gets
    // it as the drop file has it.
    Script chat;
    chat.expect_caller(ANY_KEY_PROMPT).sysop_f10().sysop_key(27);
    r = run_door(sysop_node(door_sys), chat);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.screen.rows[BAR_TOP], summary) << r.transcript();
    EXPECT_TRUE(local_saw(r, "Hi, This Is Sam?[2J"));
    EXPECT_TRUE(caller_saw(r, "Hi, This Is Sam\x1b[2J"));
}

// Output to both sides: the local console gets every byte the caller gets,
// a caller at the local console gets nothing at all, and trailing blanks
// are cut from typed answers.
#include <gtest/gtest.h>

#include <string>

#include "support/scenario.h"
#include "term/output.h"
#include "term/term_node.h"

using namespace term_test;

TEST(TermOutput, ConsoleShowsWhatTheCallerGets) {
    // A paged screen, its MORE prompt and the any-key prompt, in both
    // forms: between the door's screen clears the caller's bytes appear on
    // the local console unchanged (its colours too, or none).
    for (bool ansi : {true, false}) {
        SCOPED_TRACE(ansi ? "ANSI" : "plain");
        Caller caller;
        caller.ansi = ansi;
        caller.screen_lines = 2;
        Node node = term_node(caller);
        node.file("welcome", "one\r\ntwo\r\nthree\r\n");
        Script script;
        script.expect_caller("]edisplay").caller_sends("y");
        script.expect_caller("To Continue").caller_sends(" ");
        ScenarioResult r = run_door(node, script);
        EXPECT_TRUE(ended_with(r, 0));

        std::string clear = clear_screen_bytes(ansi);
        ASSERT_EQ(r.caller.substr(0, clear.size()), clear) << r.transcript();
        size_t sign_off = r.caller.find(clear, clear.size());
        ASSERT_NE(sign_off, std::string::npos) << r.transcript();
        std::string shown = r.caller.substr(clear.size(), sign_off - clear.size());
        EXPECT_TRUE(local_saw(r, shown));
        EXPECT_NE(shown.find("MORE - "), std::string::npos);
        EXPECT_EQ(shown.find('\x1b') != std::string::npos, ansi);
    }
}

TEST(TermOutput, LocalCallerGetsNothingOnTheLine) {
    // Messages with bells, the sysop's keys as the caller's input, F8: the
    // line is never opened, and the bells are for a remote caller only.
    struct Case {
        const char* name;
        bool list_present;
        bool f8;
        int code;
        std::string last_words;
    };
    const Case cases[] = {
        {"list file missing", false, false, -1,
         "Please Notify Sysop! Unable to Locate Data File!\r\n\r\n"},
        {"F8", true, true, 0, "Returning You To The BBS\r\n" + YELLOW + "\r\n\r\nReturning to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Caller caller;
        caller.local = true;
        Node node = term_node(caller);
        node.file("welcome", "Hi\r\n");
        if (!c.list_present) node.files.erase("LIST");
        Script script;
        script.expect_local("To Continue");
        if (c.f8)
            script.sysop_f8();
        else
            script.sysop_types(" ");
        ScenarioResult r = run_door(node, script);
        EXPECT_TRUE(ended_with(r, c.code));
        EXPECT_EQ(r.caller, "");
        EXPECT_EQ(r.port_opened, -1);
        EXPECT_FALSE(r.line_started);
        EXPECT_TRUE(local_saw(r, "Hi\r\n"));
        EXPECT_TRUE(local_saw(r, c.last_words));
        EXPECT_EQ(r.console.find('\x07'), std::string::npos) << r.transcript();
    }
}

TEST(TermOutput, TrimRightCutsBlanksOnly) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    for (Case c : {Case{"12", "12"}, Case{"1 ", "1"}, Case{"1   ", "1"}, Case{"  ", ""},
                   Case{"", ""}, Case{" 1 2 ", " 1 2"}, Case{"1\t", "1\t"}, Case{"1\t ", "1\t"}}) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s", c.text);
        EXPECT_EQ(trim_right(buffer), buffer);
        EXPECT_STREQ(buffer, c.trimmed) << "from \"" << c.text << "\"";
    }
}

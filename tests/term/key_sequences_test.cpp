// The keys today's clients send for cursor and function keys, at every
// prompt of the door and in chat: each sequence is one key. It types
// nothing at the line editor (the menu and the continue question),
// answers nothing at the MORE prompt, ends the any-key prompt whole and
// is dropped in chat; none of its bytes is ever echoed. The same holds
// for a sequence that arrives a byte at a time, each byte well inside
// the wait for the rest; a lone Escape is one key once the wait is over.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/scenario.h"
#include "term/caller_keys.h"
#include "term/term_node.h"

using namespace term_test;

namespace {

struct ClientKey {
    const char* client;
    std::string key;
    std::string bytes;
};

const std::string ESC = "\x1b";

std::vector<ClientKey> with_names(const char* client,
                                  const std::vector<std::pair<std::string, std::string>>& keys) {
    std::vector<ClientKey> out;
    for (const auto& [key, bytes] : keys)
        out.push_back({client, key, bytes});
    return out;
}

// Arrows as every client sends them in its normal cursor mode.
std::vector<std::pair<std::string, std::string>> normal_arrows() {
    return {{"Up", ESC + "[A"}, {"Down", ESC + "[B"}, {"Right", ESC + "[C"}, {"Left", ESC + "[D"}};
}

std::vector<std::pair<std::string, std::string>> tilde_keys(
    std::vector<std::pair<std::string, std::string>> keys, std::vector<std::string> names,
    std::vector<int> numbers) {
    for (size_t i = 0; i < names.size(); ++i)
        keys.push_back({names[i], ESC + "[" + std::to_string(numbers[i]) + "~"});
    return keys;
}

const std::vector<std::string> EDIT_KEYS = {"Home", "Insert", "Delete", "End", "PgUp", "PgDn"};
const std::vector<int> EDIT_NUMBERS = {1, 2, 3, 4, 5, 6};
const std::vector<std::string> F6_TO_F12 = {"F6", "F7", "F8", "F9", "F10", "F11", "F12"};
const std::vector<int> F6_TO_F12_NUMBERS = {17, 18, 19, 20, 21, 23, 24};

std::vector<std::pair<std::string, std::string>> ss3_keys(const std::string& finals, int first_f) {
    std::vector<std::pair<std::string, std::string>> keys;
    for (size_t i = 0; i < finals.size(); ++i)
        keys.push_back({"F" + std::to_string(first_f + int(i)), ESC + "O" + finals[i]});
    return keys;
}

std::vector<std::pair<std::string, std::string>> joined(
    std::vector<std::pair<std::string, std::string>> a,
    const std::vector<std::pair<std::string, std::string>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The byte sequences of each client, from the clients' key tables.
std::vector<ClientKey> client_keys() {
    std::vector<ClientKey> all;
    auto add = [&all](const std::vector<ClientKey>& keys) {
        all.insert(all.end(), keys.begin(), keys.end());
    };
    // xterm (and the terminals that follow it: GNOME, Konsole, tmux, kitty,
    // xterm.js): normal and application cursor keys, modifiers.
    add(with_names("xterm", joined(tilde_keys(joined(normal_arrows(), ss3_keys("PQRS", 1)),
                                              {"Insert", "Delete", "PgUp", "PgDn", "F5", "F6", "F7",
                                               "F8", "F9", "F10", "F11", "F12"},
                                              {2, 3, 5, 6, 15, 17, 18, 19, 20, 21, 23, 24}),
                                   {{"Home", ESC + "[H"},
                                    {"End", ESC + "[F"},
                                    {"app Up", ESC + "OA"},
                                    {"app Down", ESC + "OB"},
                                    {"app Right", ESC + "OC"},
                                    {"app Left", ESC + "OD"},
                                    {"app Home", ESC + "OH"},
                                    {"app End", ESC + "OF"},
                                    {"Ctrl-Up", ESC + "[1;5A"},
                                    {"Shift-Right", ESC + "[1;2C"},
                                    {"Shift-F5", ESC + "[15;2~"},
                                    {"Ctrl-Delete", ESC + "[3;5~"},
                                    {"Ctrl-F1", ESC + "[1;5P"}})));
    // PuTTY's default function keys, ESC [ n ~.
    add(with_names("PuTTY",
                   tilde_keys(normal_arrows(),
                              {"Home", "Insert", "Delete", "End", "PgUp", "PgDn", "F1", "F2", "F3",
                               "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"},
                              {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24})));
    // PuTTY's "SCO" keys (Delete sends DEL there: Backspace, tested apart).
    {
        std::vector<std::pair<std::string, std::string>> sco = normal_arrows();
        const std::string f_finals = "MNOPQRSTUVWX";
        for (size_t i = 0; i < f_finals.size(); ++i)
            sco.push_back({"F" + std::to_string(i + 1), ESC + "[" + f_finals[i]});
        sco.push_back({"Shift-F1", ESC + "[Y"});
        sco.push_back({"Ctrl-F12", ESC + "[{"});
        for (auto [name, final] : std::vector<std::pair<std::string, char>>{
                 {"Home", 'H'}, {"Insert", 'L'}, {"End", 'F'}, {"PgUp", 'I'}, {"PgDn", 'G'}})
            sco.push_back({name, ESC + "[" + final});
        add(with_names("PuTTY SCO", sco));
    }
    // PuTTY's "VT100+": F1 to F12 as ESC O P to ESC O [.
    add(with_names("PuTTY VT100+", joined(tilde_keys(normal_arrows(), EDIT_KEYS, EDIT_NUMBERS),
                                          ss3_keys("PQRSTUVWXYZ[", 1))));
    // The Linux console: F1 to F5 as ESC [ [ A to E.
    {
        std::vector<std::pair<std::string, std::string>> linux_keys =
            tilde_keys(normal_arrows(), EDIT_KEYS, EDIT_NUMBERS);
        for (int i = 0; i < 5; ++i)
            linux_keys.push_back({"F" + std::to_string(i + 1), ESC + "[[" + char('A' + i)});
        add(with_names("linux console", tilde_keys(linux_keys, F6_TO_F12, F6_TO_F12_NUMBERS)));
    }
    // SyncTERM-style (ANSI-BBS) terminals: End as ESC [ K, Insert ESC [ @,
    // the pages as ESC [ V and U, F5 as ESC O t (Delete sends DEL).
    add(with_names("SyncTERM", tilde_keys(joined(normal_arrows(), joined(ss3_keys("PQRS", 1),
                                                                         {{"F5", ESC + "Ot"},
                                                                          {"Home", ESC + "[H"},
                                                                          {"End", ESC + "[K"},
                                                                          {"Insert", ESC + "[@"},
                                                                          {"PgUp", ESC + "[V"},
                                                                          {"PgDn", ESC + "[U"}})),
                                          F6_TO_F12, F6_TO_F12_NUMBERS)));
    return all;
}

std::vector<std::string> client_names() {
    std::vector<std::string> names;
    for (const ClientKey& k : client_keys())
        if (names.empty() || names.back() != k.client) names.push_back(k.client);
    return names;
}

std::string all_keys_of(const std::string& client) {
    std::string bytes;
    for (const ClientKey& k : client_keys())
        if (k.client == client) bytes += k.bytes;
    return bytes;
}

// The bytes sent at once, or one at a time 20 ms apart (well inside the
// wait for the rest of a sequence), as a slow or split line delivers them.
void send(Script& script, const std::string& bytes, bool byte_by_byte) {
    if (!byte_by_byte) {
        script.caller_sends(bytes);
        return;
    }
    for (char c : bytes)
        script.caller_sends(std::string(1, c)).wait(0.02);
}

constexpr int MENU_ENTRIES = 3;
const std::string MENU_PROMPT_END = "(1 - 3) ";

Node menu_node() {
    ConfigFields config;
    config.menu_count = std::to_string(MENU_ENTRIES);
    Node node = term_node({}, config);
    node.file(config.list_path, "s1 s2 s3\r\n");
    node.file("tavlist", "MENU\r\n");
    node.file("s1", "screen 1");
    return node;
}

// The menu's answer after the sequences: exactly "1", then screen 1.
const std::string MENU_ANSWERED = MENU_PROMPT_END + WHITE + "1\r\n\r\n" + YELLOW + "screen 1";

Script to_menu() {
    Script script;
    script.expect_caller("To Continue").caller_sends(" ").expect_caller(MENU_PROMPT_END);
    return script;
}

Script leave_menu(Script script) {
    script.expect_caller("To Continue").caller_sends(" ");
    script.expect_caller(MENU_PROMPT_END).caller_sends("X\r");
    return script;
}

}  // namespace

TEST(KeySequences, TheTableHoldsEveryClientsKeys) {
    std::set<std::string> clients;
    for (const ClientKey& k : client_keys()) {
        clients.insert(k.client);
        ASSERT_GE(k.bytes.size(), 3u) << k.client << " " << k.key;
        EXPECT_EQ(k.bytes[0], '\x1b') << k.client << " " << k.key;
    }
    EXPECT_EQ(clients, (std::set<std::string>{"xterm", "PuTTY", "PuTTY SCO", "PuTTY VT100+",
                                              "linux console", "SyncTERM"}));
    EXPECT_GE(client_keys().size(), 100u);
}

// The decoder alone: every key of the table is one key, and the byte
// after it is the next key, at once or a byte at a time.
TEST(KeySequences, EachSequenceDecodesAsOneKey) {
    for (const ClientKey& k : client_keys()) {
        SCOPED_TRACE(std::string(k.client) + " " + k.key);
        for (int64_t gap : {0, 20, 49}) {
            CallerKeyDecoder decoder;
            std::vector<int16_t> keys;
            int64_t now = 1000;
            for (char c : k.bytes + "x") {
                decoder.feed(uint8_t(c), now);
                now += gap;
                while (decoder.key_ready())
                    keys.push_back(decoder.next());
            }
            EXPECT_EQ(keys, (std::vector<int16_t>{KEY_CALLER_SEQUENCE, 'x'})) << "gap " << gap;
            EXPECT_FALSE(decoder.waiting());
        }
    }
}

TEST(KeySequences, EscapeAloneAfterItsWaitAndDelAsBackspace) {
    CallerKeyDecoder decoder;
    decoder.feed(0x1b, 0);
    EXPECT_FALSE(decoder.key_ready());
    EXPECT_TRUE(decoder.waiting());
    EXPECT_EQ(decoder.wait_ends_ms(), CALLER_SEQUENCE_WAIT_MS);
    decoder.expire(CALLER_SEQUENCE_WAIT_MS - 1);
    EXPECT_FALSE(decoder.key_ready());
    decoder.expire(CALLER_SEQUENCE_WAIT_MS);
    EXPECT_EQ(decoder.next(), 0x1b);
    EXPECT_FALSE(decoder.waiting());

    // ESC then a byte that begins no sequence: Escape, then that byte.
    decoder.feed(0x1b, 100);
    decoder.feed('x', 100);
    EXPECT_EQ(decoder.next(), 0x1b);
    EXPECT_EQ(decoder.next(), 'x');
    // ESC ESC [ A (Alt-Up on some terminals): Escape, then the arrow.
    for (char c : std::string("\x1b\x1b[A"))
        decoder.feed(uint8_t(c), 200);
    EXPECT_EQ(decoder.next(), 0x1b);
    EXPECT_EQ(decoder.next(), KEY_CALLER_SEQUENCE);
    // A sequence cut short by a control byte: dropped, the byte counts.
    for (char c : std::string("\x1b[1\r"))
        decoder.feed(uint8_t(c), 300);
    EXPECT_EQ(decoder.next(), KEY_CALLER_SEQUENCE);
    EXPECT_EQ(decoder.next(), '\r');
    // The start of a sequence whose rest never comes is one key after the wait.
    decoder.feed(0x1b, 400);
    decoder.feed('[', 420);
    decoder.expire(420 + CALLER_SEQUENCE_WAIT_MS - 1);
    EXPECT_FALSE(decoder.key_ready());
    decoder.expire(420 + CALLER_SEQUENCE_WAIT_MS);
    EXPECT_EQ(decoder.next(), KEY_CALLER_SEQUENCE);
    // An endless run of parameters cannot hold the decoder: it is cut
    // after 16 bytes, and what follows is keys again.
    decoder.feed(0x1b, 500);
    decoder.feed('[', 500);
    std::vector<int16_t> keys;
    for (int i = 0; i < 20; ++i) {
        decoder.feed('1', 500);
        while (decoder.key_ready())
            keys.push_back(decoder.next());
    }
    EXPECT_EQ(keys, (std::vector<int16_t>{KEY_CALLER_SEQUENCE, '1', '1', '1', '1'}));
    EXPECT_FALSE(decoder.waiting());
    // DEL is Backspace; Ctrl-H stays Backspace.
    CallerKeyDecoder fresh;
    fresh.feed(0x7f, 0);
    fresh.feed(0x08, 0);
    EXPECT_EQ(fresh.next(), 8);
    EXPECT_EQ(fresh.next(), 8);
}

// At the menu's line editor every key of a client types nothing; the
// answer typed after them is all the field holds.
TEST(KeySequences, TheMenuTypesNothingForThem) {
    for (const std::string& client : client_names()) {
        for (bool split : {false, true}) {
            SCOPED_TRACE(client + (split ? ", a byte at a time" : ", at once"));
            Script script = to_menu();
            send(script, all_keys_of(client), split);
            script.caller_sends("1\r");
            ScenarioResult r = run_door(menu_node(), leave_menu(script));
            EXPECT_TRUE(ended_with(r, 0));
            EXPECT_TRUE(caller_saw(r, MENU_ANSWERED));
        }
    }
}

// DEL, what today's Backspace sends, erases at the menu as Ctrl-H does:
// 4, Backspace, 1, Enter is screen 1.
TEST(KeySequences, DelErasesAtTheMenu) {
    Script script = to_menu();
    script.caller_sends(
        "4\x7f"
        "1\r");
    ScenarioResult r = run_door(menu_node(), leave_menu(script));
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_TRUE(caller_saw(r, MENU_PROMPT_END + WHITE + "4\b \b1\r\n\r\n" + YELLOW + "screen 1"));
}

// A lone Escape at the menu is a key of its own once its wait is over: it
// types nothing, and what follows later is not taken for a sequence.
TEST(KeySequences, ALoneEscapeAtTheMenu) {
    struct Case {
        const char* name;
        double gap_seconds;
        std::string then;
        std::string echo;
    };
    const Case cases[] = {
        // The rest comes inside the wait: one key, nothing typed.
        {"[A 40 ms after the Escape", 0.04, "[A", "1"},
        // The rest comes after the wait: Escape, then [ and A are typed.
        {"[A 60 ms after the Escape", 0.06, "[A", "[A\b \b\b \b1"},
        {"[A 200 ms after the Escape", 0.2, "[A", "[A\b \b\b \b1"},
        {"nothing after the Escape", 1.0, "", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The door waits at the prompt when the Escape comes, so it takes
        // it at once (a byte given during a poll waits for the next tick).
        Script script = to_menu();
        script.wait(0.5).caller_sends(ESC).wait(c.gap_seconds);
        if (!c.then.empty()) script.caller_sends(c.then);
        script.wait(0.1).caller_sends(c.echo == "1" ? "1\r"
                                                    : "\x7f\x7f"
                                                      "1\r");
        ScenarioResult r = run_door(menu_node(), leave_menu(script));
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_TRUE(
            caller_saw(r, MENU_PROMPT_END + WHITE + c.echo + "\r\n\r\n" + YELLOW + "screen 1"));
    }
}

// At the MORE prompt no key of a client answers: the prompt still waits
// after them all, and N then stops the screen where it stood.
TEST(KeySequences, TheMorePromptTakesNoneOfThem) {
    for (const std::string& client : client_names()) {
        for (bool split : {false, true}) {
            SCOPED_TRACE(client + (split ? ", a byte at a time" : ", at once"));
            Caller caller;
            caller.screen_lines = 3;
            Node node = term_node(caller);
            node.file("welcome", numbered_lines("W", 8));
            Script script;
            script.expect_caller("]edisplay");
            send(script, all_keys_of(client), split);
            script.wait(1).caller_sends("N").expect_caller("To Continue").caller_sends(" ");
            ScenarioResult r = run_door(node, script);
            EXPECT_TRUE(ended_with(r, 0));
            // The prompt, erased by the N alone; the screen stopped there.
            EXPECT_TRUE(caller_saw(r, "]edisplay\x1b[0m \x1b[45D\x1b[K" + YELLOW + "\r\n"));
            EXPECT_EQ(r.caller.find("W line 4"), std::string::npos) << r.transcript();
        }
    }
}

// The any-key prompt takes any key: a whole sequence ends it as one key,
// and nothing of it reaches the menu after it.
TEST(KeySequences, TheAnyKeyPromptTakesEachAsOneKey) {
    std::set<std::string> seen;
    for (const ClientKey& k : client_keys()) {
        if (!seen.insert(k.bytes).second) continue;
        SCOPED_TRACE(std::string(k.client) + " " + k.key);
        Script script;
        script.expect_caller("To Continue").caller_sends(k.bytes).expect_caller(MENU_PROMPT_END);
        script.caller_sends("1\r");
        ScenarioResult r = run_door(menu_node(), leave_menu(script));
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_TRUE(caller_saw(r, any_key(true) + any_key_erased(true)));
        EXPECT_TRUE(caller_saw(r, MENU_ANSWERED));
    }
}

// The continue question is a line editor too: the keys type nothing there.
TEST(KeySequences, TheContinueQuestionTypesNothingForThem) {
    for (const std::string& client : client_names()) {
        SCOPED_TRACE(client);
        ConfigFields config;
        config.continue_prompt = "1";
        Node node = term_node({}, config);
        node.file(config.list_path, "ONE TWO\r\n").file("ONE", "one\r\n").file("TWO", "two\r\n");
        Script script;
        script.expect_caller("To Continue").caller_sends(" ");
        script.expect_caller("/n) ").caller_sends(all_keys_of(client) + "N\r");
        ScenarioResult r = run_door(node, script);
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_TRUE(caller_saw(r, "/n) " + WHITE + "N\r\n"));
        EXPECT_EQ(r.caller.find("two"), std::string::npos) << r.transcript();
    }
}

// In chat the keys are dropped: the caller's typing around them is all
// the chat shows, on both sides.
TEST(KeySequences, ChatDropsThem) {
    for (const std::string& client : client_names()) {
        for (bool split : {false, true}) {
            SCOPED_TRACE(client + (split ? ", a byte at a time" : ", at once"));
            Node node = term_node();
            node.file("welcome", "Welcome\r\n");
            Script script;
            script.expect_caller("To Continue").sysop_fkey(10).expect_caller("Hi, This Is");
            script.expect_caller("\r\n\x07\r\n");
            script.caller_sends("o");
            send(script, all_keys_of(client), split);
            script.caller_sends("k\x18");
            ScenarioResult r = run_door(node, script);
            EXPECT_TRUE(ended_with(r, 0));
            EXPECT_TRUE(caller_saw(r, "\x07\r\n" + WHITE + "ok" + YELLOW)) << r.transcript();
            EXPECT_TRUE(local_saw(r, "ok"));
        }
    }
}

// A lone Escape from the caller still ends the chat, once its wait is over.
TEST(KeySequences, ALoneEscapeEndsTheChat) {
    Node node = term_node();
    node.file("welcome", "Welcome\r\n");
    Script script;
    script.expect_caller("To Continue").sysop_fkey(10).expect_caller("\r\n\x07\r\n");
    script.caller_sends("bye" + ESC);
    ScenarioResult r = run_door(node, script);
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_TRUE(caller_saw(r, "\x07\r\n" + WHITE + "bye\x1b" + YELLOW));
}

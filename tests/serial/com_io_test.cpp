// The driver's transfer routines on their own: what com_getc, com_peek and
// com_rx_empty answer, and which of them test the carrier.
#include <gtest/gtest.h>

#include <string>

#include "caller/caller_info.h"
#include "door/door_exit.h"
#include "pc/machine.h"
#include "serial/com.h"
#include "serial/rx_ring.h"
#include "support/scenario.h"

namespace {

constexpr char LOST_CARRIER_LOCAL[] = "\r\n\r\nLost Carrier!\r\n";
// A body's own failure codes start here; -99 is the driver's lost carrier.
constexpr int BODY_FAILED = 10;

// The body runs in the child, so each check that fails ends it with its
// own code instead of a gtest message.
void check(bool ok, int step) {
    if (!ok) pc::machine().exit(BODY_FAILED + step);
}

void open_com1() {
    caller_info.local_mode = 0;
    caller_info.port_index = 0;
    com_on_carrier_lost(lost_carrier);
    check(com_open(RX_RING_SIZE, 4, 0x3F8) == 0, 0);
}

void wait_for_bytes(uint16_t count) {
    while (rx_ring_count() < count)
        pc::machine().idle();
}

TEST(ComIo, GetcAndPeekOnAnOpenPort) {
    Script script;
    script.caller_sends(std::string("\0A", 2));
    ScenarioResult r = run_machine(Node{}, script, [] {
        open_com1();
        wait_for_bytes(2);
        // A zero byte peeks as 0, the same as nothing, but is there.
        check(com_peek() == 0, 1);
        check(com_rx_empty() == 0, 2);
        check(com_getc() == 0, 3);
        check(com_peek() == 'A', 4);
        check(com_getc() == 'A', 5);
        check(com_getc() == -1, 6);
        check(com_peek() == 0, 7);
        check(com_rx_empty() == 1, 8);
        pc::machine().exit(0);
    });
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.caller, "");
}

TEST(ComIo, OnlyTakingAByteTestsTheCarrier) {
    Script script;
    script.caller_sends("Q").drop_carrier();
    ScenarioResult r = run_machine(Node{}, script, [] {
        open_com1();
        wait_for_bytes(1);
        for (int i = 0; i < 3; ++i)
            pc::machine().idle();
        // Looking does not notice the carrier is gone ...
        check(com_rx_empty() == 0, 1);
        check(com_peek() == 'Q', 2);
        // ... taking does, and ends the door.
        com_getc();
        pc::machine().exit(BODY_FAILED + 3);
    });
    EXPECT_TRUE(ended_with(r, -99));
    EXPECT_TRUE(r.console.ends_with(std::string(LOST_CARRIER_LOCAL) + "\x1b[0;37m"));
    EXPECT_TRUE(r.line_closed);
}

TEST(ComIo, EverySendTestsTheCarrierFirst) {
    struct Case {
        const char* name;
        void (*send)();
    };
    const Case cases[] = {
        {"com_putc", [] { com_putc('x'); }},
        {"com_puts", [] { com_puts("text"); }},
        {"com_puts of an empty text", [] { com_puts(""); }},
        {"com_getc of an empty ring", [] { com_getc(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node node;
        node.carrier = false;
        ScenarioResult r = run_machine(node, Script{}, [&c] {
            open_com1();
            c.send();
            pc::machine().exit(BODY_FAILED + 1);
        });
        EXPECT_TRUE(ended_with(r, -99));
        EXPECT_EQ(r.caller, "");
        EXPECT_TRUE(local_saw(r, LOST_CARRIER_LOCAL));
    }
}

TEST(ComIo, PortNotOpenDoesNothingAndTestsNothing) {
    // As in local mode: no port, and the carrier line is not looked at.
    Node node;
    node.carrier = false;
    ScenarioResult r = run_machine(node, Script{}, [] {
        com_putc('x');
        com_puts("text");
        com_puts("");
        check(com_getc() == -1, 1);
        check(com_peek() == 0, 2);
        check(com_rx_empty() == 1, 3);
        com_close();
        pc::machine().exit(0);
    });
    EXPECT_TRUE(ended_with(r, 0));
    EXPECT_EQ(r.caller, "");
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.port_opened, -1);
    EXPECT_FALSE(r.line_closed);
}

}  // namespace

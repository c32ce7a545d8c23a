// Opening the caller's port: which ports and speeds the door serves, and
// what a port it cannot open does to the call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/com.h"
#include "support/node_files.h"
#include "support/scenario.h"

namespace {

constexpr char FAREWELL_LOCAL[] = "\x1b[0;1;33m\r\n\r\nReturning to Test BBS.\r\n\x1b[0;37m";

// A call that ends as soon as the caller answers the first prompt: the
// list holds only its end mark.
Node call_node(const ConfigFields& config, const DoorSys& door_sys) {
    Node node = node_with(config, door_sys);
    node.file("LIST", "9\r\n");
    return node;
}

Script answer_first_prompt() {
    Script script;
    script.expect_caller("To Continue").caller_sends("x");
    return script;
}

DoorSys on_port(const char* port) {
    return DoorSys().set(1, port);
}

ConfigFields with_irq(const char* irq, const char* base = "2E8") {
    ConfigFields config;
    config.com_irq = irq;
    config.com_base = base;
    return config;
}

TEST(ComPort, PortTable) {
    struct Case {
        int16_t index;
        int16_t irq;
        uint16_t base;
        bool served;
        ComPort port;
    };
    const Case cases[] = {
        // COM1 and COM2 are fixed, whatever the configuration says.
        {0, 9, 0x100, true, {0x3F8, 4}}, {1, 0, 0, true, {0x2F8, 3}},
        {2, 5, 0x2E8, true, {0x2E8, 5}}, {3, 2, 0x2E8, true, {0x2E8, 2}},
        {3, 7, 0x3E8, true, {0x3E8, 7}}, {2, 1, 0x2E8, false, {}},
        {3, 0, 0x2E8, false, {}},        {3, 8, 0x2E8, false, {}},
        {3, 9, 0x2E8, false, {}},        {4, 5, 0x2E8, false, {}},
        {-1, 4, 0x3F8, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("port index " + std::to_string(c.index) + ", IRQ " + std::to_string(c.irq));
        ComPort port;
        ASSERT_EQ(com_port_lookup(c.index, c.irq, c.base, port), c.served);
        if (!c.served) continue;
        EXPECT_EQ(port.base, c.port.base);
        EXPECT_EQ(port.irq, c.port.irq);
    }
}

TEST(ComPort, SpeedTable) {
    struct Case {
        uint16_t speed;
        uint16_t divisor;
    };
    // 0 means not in the table: the line is left as the BBS set it.
    const Case cases[] = {{300, 384}, {1200, 96}, {2400, 48}, {4800, 24}, {9600, 12},
                          {19200, 6}, {38400, 3}, {110, 0},   {150, 0},   {600, 0},
                          {57600, 0}, {0, 0},     {14400, 0}, {65535, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(com_divisor(c.speed), c.divisor) << c.speed << " bit/s";
}

TEST(ComPort, ServedPortsOpenAndCarryTheCall) {
    struct Case {
        const char* port;
        ConfigFields config;
        int index;
    };
    const Case cases[] = {
        {"COM1:", with_irq("9", "100"), 0},
        {"COM2:", with_irq("0"), 1},
        {"COM3:", with_irq("5", "2E8"), 2},
        {"COM4:", with_irq("7", "3E8"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        ScenarioResult r = run_door(call_node(c.config, on_port(c.port)), answer_first_prompt());
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_EQ(r.port_opened, c.index);
        EXPECT_TRUE(r.line_started);
        EXPECT_TRUE(r.line_closed);
        EXPECT_TRUE(caller_saw(r, "Returning to Test BBS.\r\n"));
    }
}

TEST(ComPort, UnservedPortEndsTheDoorWithErrorlevel1) {
    struct Case {
        const char* name;
        Node node;
    };
    Node no_device = call_node({}, on_port("COM1:"));
    no_device.line_present = false;
    const Case cases[] = {
        {"COM4 with IRQ 9", call_node(with_irq("9"), on_port("COM4:"))},
        {"COM4 with IRQ 0", call_node(with_irq("0"), on_port("COM4:"))},
        {"COM3 with IRQ 1", call_node(with_irq("1"), on_port("COM3:"))},
        {"COM5", call_node(with_irq("5"), on_port("COM5:"))},
        {"no device answers", no_device},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScenarioResult r = run_door(c.node, Script{});
        EXPECT_TRUE(ended_with(r, 1));
        EXPECT_EQ(r.status, 1);
        // Told on the local screen only, and the farewell there too.
        const std::string told =
            std::string("Cannot Open Communications Port!\r\n") + FAREWELL_LOCAL;
        EXPECT_TRUE(r.console.ends_with(told)) << r.transcript();
        EXPECT_EQ(r.caller, "");
        EXPECT_EQ(r.std_out, "");
        EXPECT_FALSE(r.line_started);
        // The break keys were never taken, so they work as before.
        EXPECT_TRUE(r.break_ignored.empty());
        // The farewell's two seconds are still waited out.
        EXPECT_GE(r.virtual_ms, 1900);
        EXPECT_LE(r.virtual_ms, 2100);
    }
}

TEST(ComPort, LineProgrammedOnlyForTableSpeeds) {
    struct Case {
        const char* locked_speed;
        std::vector<unsigned> asked;
    };
    const Case cases[] = {
        {"38400", {38400}}, {"300", {300}}, {"19200", {19200}}, {"57600", {}},
        {"600", {}},        {"115200", {}}, {"0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("locked speed ") + c.locked_speed);
        ScenarioResult r =
            run_door(call_node({}, DoorSys().set(5, c.locked_speed)), answer_first_prompt());
        // The call goes on either way.
        EXPECT_TRUE(ended_with(r, 0));
        EXPECT_EQ(r.speeds, c.asked);
    }
}

}  // namespace

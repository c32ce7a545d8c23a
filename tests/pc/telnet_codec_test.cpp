// The telnet codec: what goes on the wire for the door's bytes, and which
// of the network's bytes reach the door.
#include "pc/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

// Encodes byte by byte into one buffer, as telnet_encode appends to what is already there.
bytes encoded(const bytes& data) {
    bytes out;
    for (uint8_t byte : data)
        pc::telnet_encode(byte, out);
    return out;
}

// Collects the bytes that feed reports as data and drops the decoder's answers. The decoder comes
// by reference and keeps its place between calls, which the split test below relies on.
bytes decoded(pc::TelnetDecoder& decoder, const bytes& wire) {
    bytes out;
    for (uint8_t byte : wire) {
        uint8_t data = 0;
        bytes answers;
        if (decoder.feed(byte, data, answers)) out.push_back(data);
    }
    return out;
}

TEST(TelnetCodec, EncodeDoublesIacOnly) {
    // Three of the eight bytes are 0xFF, so eleven come out. 0xFE, zero and the CR LF pair pass as
    // they are.
    EXPECT_EQ(encoded({'A', 0xFF, 0x00, 0xFE, 0xFF, 0xFF, '\r', '\n'}),
              (bytes{'A', 0xFF, 0xFF, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, '\r', '\n'}));
}

TEST(TelnetOptions, OpenAsksForEchoSuppressGoAheadBinaryAndTheWindowSize) {
    pc::TelnetOptions options;
    bytes sent;
    options.open(sent);
    // Each request is 255, a verb and an option; 251 is WILL, 253 is DO. Echo (1) is only offered
    // by the door, suppress-go-ahead (3) and binary (0) are both offered and asked for, and the
    // window size (31) is only asked for.
    EXPECT_EQ(sent, (bytes{255, 251, 1, 255, 251, 3, 255, 253, 3, 255, 251, 0, 255, 253, 0, 255,
                           253, 31}));
}

// What the door answers to what a client says, after its own opening.
struct AnswerCase {
    const char* name;
    bytes client;
    bytes answers;
};

// Opens first, because the same client bytes mean agreement or a new request depending on what the
// door has asked. The opening goes to its own buffer, so the result holds only the replies.
bytes answers_to(const bytes& client, pc::TelnetDecoder& decoder) {
    bytes opening;
    decoder.open(opening);
    bytes answers;
    for (uint8_t byte : client) {
        uint8_t data = 0;
        decoder.feed(byte, data, answers);
    }
    return answers;
}

TEST(TelnetOptions, AnswersByRfc1143) {
    // The two directions of an option are kept apart, and a reply is due only when something
    // changes or is refused. The door has already sent DO 31, so WILL 31 agrees and gets nothing.
    // After WONT 31 that request is over, and a later WILL 31 is a fresh offer, answered with DO
    // 31. WILL 1 gets DONT 1, as the door offered its own echo and never asked for the client's.
    const AnswerCase cases[] = {
        {"DO TTYPE refused", {255, 253, 24}, {255, 252, 24}},
        {"WILL NAWS agreed as asked", {255, 251, 31}, {}},
        {"WILL NAWS after refusing it is agreed", {255, 252, 31, 255, 251, 31}, {255, 253, 31}},
        {"WILL TTYPE refused", {255, 251, 24}, {255, 254, 24}},
        {"each request answered once", {255, 253, 24, 255, 253, 24}, {255, 252, 24, 255, 252, 24}},
        {"a refusal confirmed is not answered", {255, 252, 24, 255, 254, 31}, {}},
        {"agreement to the door's requests is not answered",
         {255, 253, 1, 255, 253, 3, 255, 251, 3, 255, 253, 0, 255, 251, 0},
         {}},
        {"an agreement repeated is not answered", {255, 253, 1, 255, 253, 1}, {}},
        {"the client refusing echo is taken, not argued",
         {255, 254, 1, 255, 253, 1},
         {255, 251, 1}},
        {"a client that would echo is refused", {255, 251, 1}, {255, 254, 1}},
        {"turning an agreed option off is confirmed once",
         {255, 251, 3, 255, 252, 3, 255, 252, 3},
         {255, 254, 3}},
        {"AYT is answered visibly", {255, 246}, {'\r', '\n', '[', 'Y', 'e', 's', ']', '\r', '\n'}},
        {"inside a subnegotiation nothing is answered", {255, 250, 253, 24, 255, 240}, {}},
    };
    for (const AnswerCase& c : cases) {
        // A new decoder for each case, since negotiation state would otherwise carry over from the
        // one before.
        pc::TelnetDecoder decoder;
        EXPECT_EQ(answers_to(c.client, decoder), c.answers) << c.name;
    }
}

TEST(TelnetOptions, StateFollowsTheClient) {
    pc::TelnetDecoder decoder;
    // The client says DO 1, DONT 3 and WILL 0: it accepts the door's echo, refuses its
    // suppress-go-ahead and agrees to send binary.
    answers_to({255, 253, 1, 255, 254, 3, 255, 251, 0}, decoder);
    EXPECT_TRUE(decoder.options().door_does(pc::TELNET_OPTION_ECHO));
    EXPECT_FALSE(decoder.options().door_does(pc::TELNET_OPTION_SGA));
    EXPECT_TRUE(decoder.options().client_does(pc::TELNET_OPTION_BINARY));
    // Option 24 was neither offered nor mentioned, so it reads as off.
    EXPECT_FALSE(decoder.options().door_does(24));
}

struct DecodeCase {
    const char* name;
    bytes wire;
    bytes data;
};

TEST(TelnetCodec, DecodeTable) {
    // A CR passes at once, and the byte after it is dropped if it is LF or NUL. Thus CR LF LF
    // gives CR LF, and a command in between ends that watch, so the LF behind it is data. After
    // WILL, WONT, DO or DONT the next byte is the option whatever its value: in 255 251 'A' 'x'
    // only the 'x' is data.
    const DecodeCase cases[] = {
        {"plain bytes pass", {'h', 'i', 0x00, 0x1B, 0x80}, {'h', 'i', 0x00, 0x1B, 0x80}},
        {"IAC IAC is one 255", {'a', 255, 255, 'b'}, {'a', 255, 'b'}},
        {"WILL/WONT/DO/DONT and their option go",
         {255, 251, 'A', 'x', 255, 252, 1, 255, 253, 'B', 255, 254, 24, 'y'},
         {'x', 'y'}},
        {"an option byte of 255 is still the option", {255, 253, 255, 'z'}, {'z'}},
        {"two-byte commands go", {'a', 255, 241, 255, 249, 255, 246, 'b'}, {'a', 'b'}},
        {"subnegotiation goes whole", {'a', 255, 250, 24, 0, 'V', 'T', 255, 240, 'b'}, {'a', 'b'}},
        {"IAC IAC inside a subnegotiation does not end it",
         {255, 250, 31, 255, 255, 'Q', 255, 240, 'c'},
         {'c'}},
        {"a stray IAC inside a subnegotiation does not end it",
         {255, 250, 31, 255, 'Q', 'R', 255, 240, 'd'},
         {'d'}},
        {"CR NUL is CR", {'1', '\r', 0, '2'}, {'1', '\r', '2'}},
        {"CR LF is CR", {'1', '\r', '\n', '2'}, {'1', '\r', '2'}},
        {"CR alone is CR", {'\r', 'x', '\r'}, {'\r', 'x', '\r'}},
        {"CR CR LF is two CRs", {'\r', '\r', '\n'}, {'\r', '\r'}},
        {"LF and NUL alone are data", {'\n', 0, '\n'}, {'\n', 0, '\n'}},
        {"only the byte right after CR is swallowed", {'\r', '\n', '\n'}, {'\r', '\n'}},
        {"a command between CR and LF keeps the LF", {'\r', 255, 241, '\n'}, {'\r', '\n'}},
    };
    for (const DecodeCase& c : cases) {
        pc::TelnetDecoder decoder;
        EXPECT_EQ(decoded(decoder, c.wire), c.data) << c.name;
    }
}

// A read may end anywhere inside a command; the decoder must keep its place.
TEST(TelnetCodec, DecodeKeepsStateAcrossCalls) {
    // Traced: 'a' passes, 255 250 to 255 240 goes whole, 255 255 gives one 255, and 255 251 1
    // goes. CR NUL gives CR, 'b' passes, CR LF gives CR, 255 253 3 goes and 'c' passes.
    const bytes wire = {'a', 255, 250,  24, 0,   'V',  255,  240, 255, 255, 255,
                        251, 1,   '\r', 0,  'b', '\r', '\n', 255, 253, 3,   'c'};
    const bytes data = {'a', 255, '\r', 'b', '\r', 'c'};
    // The bound is inclusive, so the first and last rounds feed one empty half and the whole wire
    // in the other.
    for (size_t split = 0; split <= wire.size(); ++split) {
        pc::TelnetDecoder decoder;
        bytes out = decoded(decoder, bytes(wire.begin(), wire.begin() + long(split)));
        // The same decoder takes the second half; a fresh one would read the tail of a cut command
        // as data.
        bytes rest = decoded(decoder, bytes(wire.begin() + long(split), wire.end()));
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_EQ(out, data) << "split at " << split;
    }
}

}  // namespace

// The rows a client tells in its window-size subnegotiation, after the
// door's opening asked for them.
TEST(TelnetDecoder, TakesTheRowsOfTheCallersWindow) {
    struct Case {
        const char* name;
        bytes client;
        // Zero stands for no size known.
        uint16_t rows;
    };
    const bytes will = {255, 251, 31};
    // Frames a size as 255 250 31, the body, 255 240. It does not double a 255 in the body, so a
    // case that needs one doubled writes both bytes itself.
    auto naws = [](bytes size) {
        bytes out = {255, 250, 31};
        out.insert(out.end(), size.begin(), size.end());
        out.insert(out.end(), {255, 240});
        return out;
    };
    // Takes the first list by value, so the caller's will is left unchanged and can start the next
    // case.
    auto then = [](bytes a, const bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A body is four bytes, width then height, high byte first, and the rows are the last two: 1,
    // 255 is 256 + 255 = 511, once the doubled 255 counts as one. Three or five bytes, or a 255
    // followed by something other than 255 or 240, leave the rows at 0. WONT 31 also takes back a
    // size told earlier.
    const Case cases[] = {
        {"nothing told", {}, 0},
        {"80x25", then(will, naws({0, 80, 0, 25})), 25},
        {"a later size wins", then(then(will, naws({0, 80, 0, 25})), naws({0, 132, 0, 50})), 50},
        {"a 255 doubled inside", then(will, naws({0, 80, 1, 255, 255})), 511},
        {"a size before the client agreed is kept", then(naws({0, 80, 0, 30}), will), 30},
        {"a body too short", then(will, naws({0, 80, 25})), 0},
        {"a body too long", then(will, naws({0, 80, 0, 25, 0})), 0},
        {"another option's body", then(will, {255, 250, 24, 0, 80, 0, 25, 255, 240}), 0},
        {"a broken body", then(will, {255, 250, 31, 0, 80, 255, 1, 0, 25, 255, 240}), 0},
        {"the option taken back", then(then(will, naws({0, 80, 0, 25})), {255, 252, 31}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::TelnetDecoder decoder;
        bytes opening;
        decoder.open(opening);
        bytes data = decoded(decoder, c.client);
        EXPECT_EQ(decoder.caller_rows(), c.rows);
        // Sizes, well formed or not, must not leak through to the door as typed bytes.
        EXPECT_TRUE(data.empty());
    }
}

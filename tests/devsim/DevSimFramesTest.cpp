// Answers of the simulated device, checked against byte layouts written out by hand.

#include "tools/devsim/DevSim.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using devsim::DeviceSimulator;
using Bytes = std::vector<uint8_t>;

namespace {

// A small state with ASCII texts and a known file store, so that the expected answers below can
// be written out byte by byte.
const char* kFixture = R"(
[device]
present = interface rs485 ethernet
[gas]
firmware = 02.15
serial = 00123456
production-date = 2023-05-17
options = 0x4B
blow-wait-s = 30
pulse-ms = 1000
threshold-raw = 15
negative-view-s = 3
positive-view-s = 5
pressure-level = 40
blow-time-tenths = 25
units-code = 0x32
verification-date = 2024-02-01
verification-months = 12
text1.1 = "READY"
text1.2 = "BLOW"
[interface]
firmware = 01.07
serial = 00234567
outputs = 0x35
options = 0x6F
output-pulse-ms = 500
wiegand-out-bits = 26
wiegand-in-bits = 34
wiegand-out-base-code = 1 2 3 4 5 6 7 8
wiegand-in-test-card = 0 0 0 0 0 18 52 86
wiegand-out-pulse-us = 100
wiegand-out-period-us = 1000
wiegand-out-timeout-ms = 300
wiegand-in-timeout-ms = 250
text1.1 = "A"
text1.2 = "B"
text2.1 = "C"
text2.2 = "D"
events = 0801 1002 1903
[ethernet]
firmware = 01.05
serial = 20230117
mac = 02:4B:56:54:00:01
gateway = 192.168.0.1
mask = 255.255.255.0
ip = 192.168.0.10
port = 80
options = 0x60
link-mode = 5
store-capacity = 262144
file = "a.htm" 3C703E
file = "b.json" 7B7D
)";

// The checksum is the only byte not written out by hand: the 8-bit sum of the others.
Bytes withSum(Bytes f) {
    // The 8-bit sum wraps: for AA 06 00 A1 01 the bytes add up to 338 (0x152), so the checksum
    // byte is 0x52, as the presence answer below expects.
    int sum = 0;
    for (uint8_t b : f)
        sum += b;
    // The truncating cast keeps only the low byte of the running sum, so no overflow handling is
    // needed for long frames.
    f.push_back(uint8_t(sum));
    return f;
}

// Writes an expected answer as a list of ints, so that decimal and hex values can be mixed, and
// appends the checksum.
Bytes frame(std::initializer_list<int> bytes) {
    Bytes f;
    for (int b : bytes)
        f.push_back(uint8_t(b));
    return withSum(f);
}

// Text fields are padded with spaces, not zeros, up to their fixed width.
Bytes spaces(size_t n) {
    return Bytes(n, 0x20);
}

// Concatenation takes the left vector by value, so chained sums of layout pieces never change
// their operands.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The length byte counts the whole frame: four header bytes, the data and the checksum. For data
// C5 02 that is 2 + 5 = 7, matching the wire bytes in the first test.
Bytes request(uint8_t address, const Bytes& data) {
    return withSum(Bytes{0xAA, uint8_t(data.size() + 5), address, 0xA1} + data);
}

// Each test gets a fresh simulator loaded from the fixture, so state changed by one test never
// leaks into another.
class DevSimFrames : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // ASSERT inside SetUp stops the test, and the loader's message is shown when the fixture
        // fails to parse.
        ASSERT_TRUE(sim.LoadState(kFixture, &error)) << error;
    }
    // One request in, the bytes of its answer out (empty: no answer).
    Bytes ask(uint8_t address, const Bytes& data) {
        Bytes f = request(address, data);
        // Feed returns every complete answer produced by the bytes given, so the stream parser is
        // exercised even for single requests.
        auto replies = sim.Feed(f.data(), f.size());
        // A single request must never yield more than one answer; an empty result is the only way
        // an absent block shows up.
        EXPECT_LE(replies.size(), 1u);
        return replies.empty() ? Bytes{} : replies[0].bytes;
    }
    DeviceSimulator sim;
};

} // namespace

// The checksum 0x19 here is 0xAA+0x07+0x00+0xA1+0xC5+0x02 = 0x219 cut to one byte.
TEST_F(DevSimFrames, PresenceQueryAsTheLinkSendsIt) {
    // The request exactly as the tool puts it on the wire.
    const Bytes wire{0xAA, 0x07, 0x00, 0xA1, 0xC5, 0x02, 0x19};
    auto replies = sim.Feed(wire.data(), wire.size());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes, (Bytes{0xAA, 0x06, 0x00, 0xA1, 0x01, 0x52}));
    // After block 2 is marked absent, the same presence query at address 0 answers 0x00 instead of
    // 0x01.
    sim.SetPresent(2, false);
    EXPECT_EQ(ask(0, {0xC5, 0x02}), frame({0xAA, 0x06, 0x00, 0xA1, 0x00}));
    EXPECT_EQ(ask(2, {0xC2}), Bytes{}) << "an absent block does not answer";
}

TEST_F(DevSimFrames, ReadAnswersFollowTheBlockLayouts) {
    struct Case {
        const char* what;
        uint8_t address;
        Bytes data;
        Bytes expected;
    };
    // Serials and dates come back as packed BCD: serial 00123456 gives 00 12 34 56 and 2023-05-17
    // gives 17 05 23 (day, month, year). Two-byte numbers are little-endian: pulse-ms 1000 gives
    // E8 03.
    const Case cases[] = {
        {"gas parameters",
         0,
         {0xC3},
         frame({0xAA, 0x12, 0x00, 0xA1, 0x3C, 0x02, 0x15, 0x4B, 30, 0xE8, 0x03, 15, 3, 5, 40, 25, 0x32})},
        {"gas serial and production date",
         0,
         {0xC2},
         frame({0xAA, 0x0D, 0x00, 0xA1, 0x2C, 0x00, 0x12, 0x34, 0x56, 0x17, 0x05, 0x23})},
        {"gas verification", 0, {0xC6}, frame({0xAA, 0x0A, 0x00, 0xA1, 0x6C, 0x01, 0x02, 0x24, 12})},
        {"gas text line 1",
         0,
         {0xC4, 0x00},
         withSum(Bytes{0xAA, 0x26, 0x00, 0xA1, 0x4C, 'R', 'E', 'A', 'D', 'Y'} + spaces(11) +
                 Bytes{'B', 'L', 'O', 'W'} + spaces(12))},
        {"gas text index out of range", 0, {0xC4, 0x04}, frame({0xAA, 0x06, 0x00, 0xA1, 0x00})},
        {"interface serial", 1, {0xC2}, frame({0xAA, 0x0A, 0x01, 0xA1, 0x2C, 0x00, 0x23, 0x45, 0x67})},
        {"interface parameters and events",
         1,
         {0xC3},
         frame({0xAA, 38 + 6, 0x01, 0xA1, 0x3C, 0x01, 0x07, 0x35, 0x6F, 0xF4, 0x01, 26,   34,  1,  2,
                3,    4,      5,    6,    7,    8,    0,    0,    0,    0,    0,    18,   52,  86, 0x64,
                0x00, 0xE8,   0x03, 0x2C, 0x01, 0xFA, 0x00, 0x08, 0x01, 0x10, 0x02, 0x19, 0x03})},
        {"interface events part 2, none", 1, {0xC4}, frame({0xAA, 0x06, 0x01, 0xA1, 0x00})},
        {"interface texts",
         1,
         {0xC5},
         withSum(Bytes{0xAA, 70, 0x01, 0xA1, 0x5C, 'A'} + spaces(15) + Bytes{'B'} + spaces(15) + Bytes{'C'} +
                 spaces(15) + Bytes{'D'} + spaces(15))},
        {"ethernet MAC",
         3,
         {0xC1},
         frame({0xAA, 0x0C, 0x03, 0xA1, 0x1C, 0x02, 0x4B, 0x56, 0x54, 0x00, 0x01})},
        {"ethernet serial", 3, {0xC2}, frame({0xAA, 0x0A, 0x03, 0xA1, 0x2C, 0x20, 0x23, 0x01, 0x17})},
        {"ethernet parameters", 3, {0xC3}, frame({0xAA, 0x18, 0x03, 0xA1, 0x3C, 0x01, 0x05, 192,
                                                  168,  0,    1,    255,  255,  255,  0,    192,
                                                  168,  0,    10,   80,   0,    0x60, 5})},
        {"ethernet file list",
         3,
         {0xD4, 0x00},
         frame({0xAA, 0x10, 0x03, 0xA1, 0x4D, 0x00, 2, 5, 0, 0, 0, 0x00, 0x00, 0x04, 0x00})},
        {"ethernet file 1",
         3,
         {0xD4, 0x04, 0x01},
         frame({0xAA, 11 + 6, 0x03, 0xA1, 0x4D, 0x04, 2, 0, 0, 0, 'b', '.', 'j', 's', 'o', 'n'})},
        {"ethernet file beyond the list", 3, {0xD4, 0x04, 0x02}, frame({0xAA, 0x06, 0x03, 0xA1, 0x02})},
        {"unknown command", 2, {0xC7}, frame({0xAA, 0x06, 0x02, 0xA1, 0x00})},
        {"no block at address 4", 4, {0xC3}, Bytes{}},
    };
    // Each expected frame's length byte is checked against its own size first, so a miscounted
    // layout shows up as a fixture error rather than as a simulator error.
    for (const Case& c : cases) {
        if (!c.expected.empty()) {
            // For the interface parameters the 38 is 32 parameter bytes plus the six event bytes
            // 08 01 10 02 19 03, and the 6 is the header, status byte and checksum.
            EXPECT_EQ(c.expected[1], c.expected.size()) << c.what << ": length byte";
        }
        EXPECT_EQ(ask(c.address, c.data), c.expected) << c.what;
    }
}

// The rs485 answer is 146 bytes: header 4, status 1, firmware 2, 138 parameter bytes and checksum,
// and each group is checked at its absolute offset.
TEST_F(DevSimFrames, Rs485ParameterGroupOffsets) {
    Bytes a = ask(2, {0xC3});
    ASSERT_EQ(a.size(), 146u);
    EXPECT_EQ(a[1], 146);
    EXPECT_EQ(a[4], 0x3C);
    // The state text holds only an rs485 section, so only that block's values are set here before
    // the offsets are read.
    sim.LoadState(
        "[rs485]\nspeed = 9600\nflags = 0x0A\nreader-text1 = \"OPEN\"\nkey-codes = 1 2 3 4 5 6 7 8 9 10 "
        "11 12 13 14 15 16 17 18 19 20\nvirtual-inputs = 8F 00 00 00 00 00 00 01\n");
    a = ask(2, {0xC3});
    // The speed 9600 is 0x2580, stored as four little-endian bytes at offsets 11 to 14.
    EXPECT_EQ((Bytes(a.begin() + 11, a.begin() + 15)), (Bytes{0x80, 0x25, 0x00, 0x00}));
    EXPECT_EQ(a[7], 0x0A);
    // The reader text field is 32 bytes wide, padded with spaces.
    EXPECT_EQ((Bytes(a.begin() + 39, a.begin() + 71)), (Bytes{'O', 'P', 'E', 'N'} + spaces(28)));
    EXPECT_EQ(a[103], 0x8F);
    EXPECT_EQ(a[110], 0x01);
    // The 20 key codes occupy offsets 125 to 144, which ends just before the checksum at 145.
    EXPECT_EQ(a[125], 1);
    EXPECT_EQ(a[144], 20);
}

TEST_F(DevSimFrames, ClockReadAndSet) {
    int64_t host = 1'700'000'000;
    // The lambda captures host by reference, so later changes to host move the simulated clock
    // forward.
    sim.SetHostClock([&] { return host; });
    sim.LoadState("[device]\nclock = 2023-12-31 23:59\n");
    // The clock answer is day, month, year, hour and minute in BCD: 31 12 23 23 59.
    EXPECT_EQ(ask(0, {0xC1}), frame({0xAA, 0x0B, 0x00, 0xA1, 0x1C, 0x31, 0x12, 0x23, 0x23, 0x59}));
    host += 61; // the device clock runs on
    // 61 seconds after 23:59 on 31 December, the minute, day, month and year all roll over, to 01
    // 01 24 00 00.
    EXPECT_EQ(ask(0, {0xC1}), frame({0xAA, 0x0B, 0x00, 0xA1, 0x1C, 0x01, 0x01, 0x24, 0x00, 0x00}));

    // Setting the clock needs service mode, entered with D0 01; byte 4 of each answer is the
    // status.
    ASSERT_EQ(ask(0, {0xD0, 0x01})[4], 1);
    // 5 March 2024, 14:07
    EXPECT_EQ(ask(0, {0xD1, 0x05, 0x03, 0x24, 0x14, 0x07}), frame({0xAA, 0x06, 0x00, 0xA1, 0x01}));
    EXPECT_EQ(ask(0, {0xC1}), frame({0xAA, 0x0B, 0x00, 0xA1, 0x1C, 0x05, 0x03, 0x24, 0x14, 0x07}));
    // Refused payloads: day 0x32, month 0x13, hour 0x24, year 0x2A (not BCD), and a payload one
    // byte short.
    for (const Bytes& bad :
         {Bytes{0xD1, 0x32, 0x03, 0x24, 0x14, 0x07}, Bytes{0xD1, 0x05, 0x13, 0x24, 0x14, 0x07},
          Bytes{0xD1, 0x05, 0x03, 0x24, 0x24, 0x07}, Bytes{0xD1, 0x05, 0x03, 0x2A, 0x14, 0x07},
          Bytes{0xD1, 0x05, 0x03, 0x24, 0x14}})
        EXPECT_EQ(ask(0, bad)[4], 0) << "invalid clock payload refused";
    // The minute is still 07, so none of the refused writes changed the clock.
    EXPECT_EQ(ask(0, {0xC1})[9], 0x07);
}

TEST_F(DevSimFrames, WritesReadBackAndKeepTheFirmware) {
    ASSERT_EQ(ask(0, {0xD0, 0x01}), frame({0xAA, 0x06, 0x00, 0xA1, 0x01}));

    // The two bytes after D3 stand in the firmware position and are ignored: the read back still
    // shows firmware 02 15, followed by the written bytes.
    const Bytes gas{0xD3, 0x09, 0x99, 0x81, 45, 0x10, 0x27, 20, 2, 9, 60, 15, 0x10};
    EXPECT_EQ(ask(0, gas)[4], 1);
    EXPECT_EQ(ask(0, {0xC3}), frame({0xAA, 0x12, 0x00, 0xA1, 0x3C, 0x02, 0x15, 0x81, 45, 0x10, 0x27, 20, 2, 9,
                                     60, 15, 0x10}));

    // D6 writes the verification months only, leaving the verification date 01 02 24 as it was.
    EXPECT_EQ(ask(0, {0xD6, 36})[4], 1);
    EXPECT_EQ(ask(0, {0xC6}), frame({0xAA, 0x0A, 0x00, 0xA1, 0x6C, 0x01, 0x02, 0x24, 36}));

    // Text index 3 is replaced by 32 raw bytes that are not spaces or ASCII, and the read back
    // returns them unchanged.
    Bytes text{0xD4, 0x03};
    for (int i = 0; i < 32; ++i)
        text.push_back(uint8_t(0xC0 + i));
    EXPECT_EQ(ask(0, text)[4], 1);
    EXPECT_EQ(ask(0, {0xC4, 0x03}),
              withSum(Bytes{0xAA, 0x26, 0x00, 0xA1, 0x4C} + Bytes(text.begin() + 2, text.end())));

    // The rs485 write is 141 bytes: command, two ignored firmware bytes and the 138 parameter
    // bytes that the read returns at offsets 7 to 144.
    Bytes rs(141);
    rs[0] = 0xD3;
    for (size_t i = 1; i < rs.size(); ++i)
        rs[i] = uint8_t(i * 7);
    EXPECT_EQ(ask(2, rs)[4], 1);
    Bytes a = ask(2, {0xC3});
    ASSERT_EQ(a.size(), 146u);
    EXPECT_EQ(a[5], 0x01); // firmware 01.12 of the default state stays
    EXPECT_EQ(a[6], 0x12);
    EXPECT_EQ(Bytes(a.begin() + 7, a.end() - 1), Bytes(rs.begin() + 3, rs.end()));

    const Bytes eth{0xD3, 0, 0, 10, 0, 0, 1, 255, 0, 0, 0, 10, 0, 0, 5, 0x90, 0x1F, 0x1F, 3};
    EXPECT_EQ(ask(3, eth)[4], 1);
    EXPECT_EQ(ask(3, {0xC3}), frame({0xAA, 0x18, 0x03, 0xA1, 0x3C, 0x01, 0x05, 10,   0,    0,    1, 255,
                                     0,    0,    0,    10,   0,    0,    5,    0x90, 0x1F, 0x1F, 3}));

    // Interface parameters: 30 bytes after the command and two firmware bytes, read back at
    // offsets 7 to 36; the texts write is 64 bytes after D5.
    Bytes params(33);
    params[0] = 0xD3;
    for (size_t i = 3; i < params.size(); ++i)
        params[i] = uint8_t(100 + i);
    EXPECT_EQ(ask(1, params)[4], 1);
    Bytes texts(65, 'x');
    texts[0] = 0xD5;
    EXPECT_EQ(ask(1, texts)[4], 1);
    a = ask(1, {0xC3});
    EXPECT_EQ(Bytes(a.begin() + 7, a.begin() + 37), Bytes(params.begin() + 3, params.end()));
    EXPECT_EQ(ask(1, {0xC5}), withSum(Bytes{0xAA, 70, 0x01, 0xA1, 0x5C} + Bytes(64, 'x')));
}

// Strict mode without D0 01: every write answers 0x00 and the dumped state must stay identical.
TEST_F(DevSimFrames, WritesOutsideServiceModeAreRefused) {
    const std::pair<uint8_t, Bytes> writes[] = {
        {0, Bytes{0xD3, 0, 0, 0xFF, 1, 1, 0, 1, 1, 1, 1, 1, 0}},
        {0, Bytes{0xD6, 1}},
        {0, Bytes{0xD4, 0} + Bytes(32, 'z')},
        {0, Bytes{0xD1, 0x01, 0x01, 0x25, 0x00, 0x00}},
        {0, Bytes{0xD5}},
        {1, Bytes(33, 0xD3)},
        {1, Bytes{0xD4, 0x01, 0x02}},
        {1, Bytes(65, 0xD5)},
        {2, Bytes(141, 0xD3)},
        {3, Bytes(19, 0xD3)},
    };
    const std::string before = sim.DumpState();
    for (const auto& [address, data] : writes)
        EXPECT_EQ(ask(address, data), withSum(Bytes{0xAA, 0x06, address, 0xA1, 0x00}))
            << "address " << int(address) << " command " << std::hex << int(data[0]);
    EXPECT_EQ(sim.DumpState(), before);
    // The refused D5 to the gas block must not start the text display either.
    EXPECT_FALSE(sim.ShowingTexts());

    // With strict mode off, the same writes are accepted outside service mode and change the
    // state.
    sim.SetStrictServiceMode(false);
    for (const auto& [address, data] : writes)
        EXPECT_EQ(ask(address, data)[4], 1) << "lenient: address " << int(address);
    EXPECT_NE(sim.DumpState(), before);
    // File commands never need service mode.
    sim.SetStrictServiceMode(true);
    // D4 03 00 deletes file 0 while strict mode is on and service mode was never entered.
    EXPECT_EQ(ask(3, {0xD4, 0x03, 0x00})[4], 1);
}

TEST_F(DevSimFrames, ServiceModeAndTextDisplay) {
    EXPECT_FALSE(sim.ServiceMode());
    ask(0, {0xD0, 0x01});
    EXPECT_TRUE(sim.ServiceMode());
    EXPECT_EQ(ask(0, {0xD5}), frame({0xAA, 0x06, 0x00, 0xA1, 0x01}));
    EXPECT_TRUE(sim.ShowingTexts());
    EXPECT_EQ(ask(0, {0xD0, 0x00}), frame({0xAA, 0x06, 0x00, 0xA1, 0x01}));
    EXPECT_FALSE(sim.ServiceMode());
    EXPECT_FALSE(sim.ShowingTexts()) << "leaving service mode ends the display";
    // Only 00 and 01 are valid for D0; 02 is refused.
    EXPECT_EQ(ask(0, {0xD0, 0x02})[4], 0);
}

TEST_F(DevSimFrames, EventPacketsReplaceTheTableInTwoParts) {
    ask(0, {0xD0, 0x01});
    // Builds a D4 event packet of count two-byte events, each being i followed by i with the top
    // bit set.
    auto packet = [](int from, int count) {
        Bytes p{0xD4};
        for (int i = from; i < from + count; ++i)
            p = p + Bytes{uint8_t(i), uint8_t(0x80 | i)};
        return p;
    };
    // Writing the block parameters starts the event table over at part 1.
    ASSERT_EQ(ask(1, Bytes(33, 0xD3))[4], 1);
    ASSERT_EQ(ask(1, packet(0, 64))[4], 1);
    ASSERT_EQ(ask(1, packet(64, 1))[4], 1);
    // Part 1 holds up to 64 events and part 2 holds the rest; once both are written, a third
    // packet is refused and the table keeps 65 events.
    EXPECT_EQ(ask(1, packet(65, 1))[4], 0) << "a third packet has no place";
    ASSERT_EQ(sim.State().events.size(), 65u);

    Bytes c3 = ask(1, {0xC3});
    // 38 + 128 is the six framing bytes plus 32 parameter bytes plus 64 events of two bytes, all
    // of part 1 in the C3 answer.
    EXPECT_EQ(c3[1], 38 + 128);
    const Bytes part1 = packet(0, 64);
    EXPECT_EQ(Bytes(c3.begin() + 37, c3.end() - 1), Bytes(part1.begin() + 1, part1.end()));
    // C4 returns part 2, here only event 64 (40 C0), so the length is 8.
    EXPECT_EQ(ask(1, {0xC4}), frame({0xAA, 0x08, 0x01, 0xA1, 0x4C, 64, 0x80 | 64}));

    // The next write of the block starts over with part 1: one short packet leaves three events.
    ASSERT_EQ(ask(1, Bytes(33, 0xD3))[4], 1);
    // A single 3-event packet after the restart leaves the table at exactly those three, and part
    // 2 reads as the empty 0x00 answer.
    ASSERT_EQ(ask(1, packet(7, 3))[4], 1);
    EXPECT_EQ(sim.State().events.size(), 3u);
    EXPECT_EQ(ask(1, {0xC4}), frame({0xAA, 0x06, 0x01, 0xA1, 0x00}));
    // A packet whose payload is not a whole number of two-byte events is refused.
    EXPECT_EQ(ask(1, Bytes{0xD4, 0x01})[4], 0) << "an odd event byte is refused";
}

TEST_F(DevSimFrames, FileStoreUploadListAndDelete) {
    // A 450-byte file in chunks of 200, 200 and 50, then named.
    Bytes content(450);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i);
    // Sub-command 01 appends a chunk to the pending upload and 02 names it; the file exists only
    // once named.
    for (size_t off = 0; off < content.size(); off += 200) {
        size_t n = std::min<size_t>(200, content.size() - off);
        EXPECT_EQ(ask(3, Bytes{0xD4, 0x01} +
                             Bytes(content.begin() + long(off), content.begin() + long(off + n)))[4],
                  1);
    }
    EXPECT_EQ(ask(3, Bytes{0xD4, 0x02, 'i', 'n', 'd', 'e', 'x', '.', 'h', 't', 'm'})[4], 1);
    // Three files now; the used size 0x01C7 = 455 is 3 + 2 + 450, and the capacity 262144 is 00 00
    // 04 00 little-endian.
    EXPECT_EQ(ask(3, {0xD4, 0x00}), frame({0xAA, 0x10, 0x03, 0xA1, 0x4D, 0x00, 3, 0xC7, 0x01, 0, 0, 0x00,
                                           0x00, 0x04, 0x00})); // 5 + 450 bytes in use
    // An entry read with 04 gives the size as four little-endian bytes (0x01C2 = 450) followed by
    // the name.
    EXPECT_EQ(ask(3, {0xD4, 0x04, 0x02}), frame({0xAA, 11 + 9, 0x03, 0xA1, 0x4D, 0x04, 0xC2, 0x01, 0, 0, 'i',
                                                 'n', 'd', 'e', 'x', '.', 'h', 't', 'm'}));
    ASSERT_EQ(sim.State().files.size(), 3u);
    EXPECT_EQ(sim.State().files[2].data, content);

    // Uploading a name that exists replaces that file in its place.
    ask(3, {0xD4, 0x01, 'x'});
    // Naming the upload a.htm replaces file 0 in place, so the count stays at three.
    ask(3, {0xD4, 0x02, 'a', '.', 'h', 't', 'm'});
    ASSERT_EQ(sim.State().files.size(), 3u);
    EXPECT_EQ(sim.State().files[0].data, Bytes{'x'});

    // Errors answer 2: nothing to name, an index beyond the list.
    EXPECT_EQ(ask(3, {0xD4, 0x02, 'e', 'm', 'p', 't', 'y'})[4], 2);
    // Index 3 is one past the last of files 0 to 2, so the delete answers 2.
    EXPECT_EQ(ask(3, {0xD4, 0x03, 0x03})[4], 2);
    // Chunks of an upload that never finished are dropped by the next list query.
    ask(3, {0xD4, 0x01, 'o', 'l', 'd'});
    // The list query discards the pending "old" chunk, so the file named n holds only "new".
    ask(3, {0xD4, 0x00});
    ask(3, {0xD4, 0x01, 'n', 'e', 'w'});
    ask(3, {0xD4, 0x02, 'n'});
    EXPECT_EQ(sim.State().files.back().data, (Bytes{'n', 'e', 'w'}));

    // Four files before this (a.htm, b.json, index.htm, n); deleting index 1 leaves three, with
    // index.htm moved to index 1.
    EXPECT_EQ(ask(3, {0xD4, 0x03, 0x01})[4], 1);
    ASSERT_EQ(sim.State().files.size(), 3u);
    EXPECT_EQ(sim.State().files[1].name, "index.htm");
    // D4 03 without an index deletes every file: the list shows zero files and zero bytes in use.
    EXPECT_EQ(ask(3, {0xD4, 0x03})[4], 1);
    EXPECT_EQ(ask(3, {0xD4, 0x00}),
              frame({0xAA, 0x10, 0x03, 0xA1, 0x4D, 0x00, 0, 0, 0, 0, 0, 0x00, 0x00, 0x04, 0x00}));
}

TEST_F(DevSimFrames, FileSizeAndStoreLimits) {
    Bytes chunk = Bytes{0xD4, 0x01} + Bytes(200, 0x55);
    // 163 chunks of 200 plus one of 100 make exactly 32700 bytes, the largest pending file
    // accepted.
    for (int i = 0; i < 163; ++i)
        ASSERT_EQ(ask(3, chunk)[4], 1);
    EXPECT_EQ(ask(3, Bytes{0xD4, 0x01} + Bytes(100, 0x55))[4], 1) << "32700 bytes fit";
    EXPECT_EQ(ask(3, Bytes{0xD4, 0x01, 0x55})[4], 2) << "32701 do not";
    EXPECT_EQ(ask(3, {0xD4, 0x02, 'b', 'i', 'g'})[4], 1);
    EXPECT_EQ(sim.State().files.back().data.size(), 32700u);

    // The other files use 3 + 2 + 32700 bytes, so this capacity leaves exactly 10 bytes free.
    sim.State().storeCapacity = 32700 + 3 + 2 + 10;
    EXPECT_EQ(ask(3, Bytes{0xD4, 0x01} + Bytes(10, 1))[4], 1);
    // The pending upload is only 11 bytes, far below the file limit, so this refusal comes from
    // the store capacity.
    EXPECT_EQ(ask(3, Bytes{0xD4, 0x01} + Bytes(1, 1))[4], 2) << "the store is full";
}

TEST_F(DevSimFrames, RequestStreamIsResynchronised) {
    Bytes one = request(0, {0xC5, 0x01});
    Bytes bad = request(0, {0xC5, 0x02});
    // Flipping all bits of the checksum makes that frame invalid.
    bad.back() ^= 0xFF;
    Bytes wrongMarker = request(0, {0xC5, 0x03});
    // Raising byte 3 by one and the checksum by one keeps the sum correct, so this frame fails
    // only on its 0xA2 byte.
    wrongMarker[3] = 0xA2;
    wrongMarker.back() = uint8_t(wrongMarker.back() + 1);
    // A well-formed envelope without a command byte (AA 05 00 A1 50) is not a request.
    const Bytes noCommand = request(0, {});
    ASSERT_EQ(noCommand, (Bytes{0xAA, 0x05, 0x00, 0xA1, 0x50}));
    // Before the two good requests come a stray zero, a header with a length too short to be a
    // frame, a frame with no command, a bad checksum and a wrong marker; none of them may answer.
    Bytes stream = Bytes{0x00, 0xAA, 0x02, 0x13} + noCommand + bad + wrongMarker + one + request(3, {0xC1});
    // Fed byte by byte: frames that straddle calls are put together.
    std::vector<devsim::Reply> replies;
    // Feeding one byte at a time checks that frames are put together across calls.
    for (uint8_t b : stream)
        for (auto& r : sim.Feed(&b, 1))
            replies.push_back(r);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].bytes, frame({0xAA, 0x06, 0x00, 0xA1, 0x01}));
    EXPECT_EQ(replies[1].bytes[4], 0x1C);
    // The log holds only the two accepted requests, not the rejected frames.
    ASSERT_EQ(sim.Log().size(), 2u);
    EXPECT_EQ(sim.Log()[1].address, 3);
    EXPECT_EQ(sim.Log()[1].data, Bytes{0xC1});
}

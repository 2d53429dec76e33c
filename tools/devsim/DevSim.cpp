// Frame handling, fault injection and the commands of the four blocks.

#include "tools/devsim/DevSim.h"

#include <algorithm>
#include <ctime>
#include <iterator>

namespace devsim {

namespace {

// These codes fill the single status byte of the write and query answers. Read commands answer
// with readStatus instead.
constexpr uint8_t stOk = 1;
constexpr uint8_t stRefused = 0;
constexpr uint8_t stFailed = 2; // also what a wrong-status fault answers: no command takes it for success
// This leads the successful list and file-information answers of the Ethernet block's file store.
constexpr uint8_t stFileOk = 0x4D;

using Body = std::vector<uint8_t>;

// Read commands answer the command with its nibbles swapped.
uint8_t readStatus(uint8_t command) {
    // Example: 0xC3 is answered with 0x3C, and 0xD4 would give 0x4D.
    return uint8_t((command << 4) | (command >> 4));
}

Body status(uint8_t s) {
    return Body{s};
}

// The status byte comes first, then the bytes of the range in order.
template <typename Range> Body readAnswer(uint8_t command, const Range& r) {
    Body b{readStatus(command)};
    b.insert(b.end(), std::begin(r), std::end(r));
    return b;
}

void putLe32(Body& b, uint32_t v) {
    // Example: 0x00012345 appends 45 23 01 00.
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

uint8_t toBcd(int v) {
    // This expects 0..99: 59 gives 0x59.
    return uint8_t((v / 10) << 4 | (v % 10));
}

// A BCD byte within [lo, hi], or -1.
int fromBcd(uint8_t b, int lo, int hi) {
    // A nibble above 9 is invalid: 0x1A gives -1. A value outside the range is also -1: with
    // 1..31, 0x31 gives 31 but 0x32 gives -1.
    int h = b >> 4, l = b & 0x0F;
    if (h > 9 || l > 9) return -1;
    int v = h * 10 + l;
    return v < lo || v > hi ? -1 : v;
}

} // namespace

const std::vector<FaultKind>& AllFaultKinds() {
    // The order of this list is the order in which ParseFaultKind tries names, and the set
    // SetRandomFaults uses when given no kinds.
    static const std::vector<FaultKind> all{
        FaultKind::NoAnswer, FaultKind::BadSum, FaultKind::WrongStatus, FaultKind::ShortAnswer,
        FaultKind::Garbage,  FaultKind::Slow,   FaultKind::Late};
    return all;
}

const char* FaultKindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::NoAnswer:
        return "noanswer";
    case FaultKind::BadSum:
        return "badsum";
    case FaultKind::WrongStatus:
        return "status";
    case FaultKind::ShortAnswer:
        return "short";
    case FaultKind::Garbage:
        return "garbage";
    case FaultKind::Slow:
        return "slow";
    case FaultKind::Late:
        return "late";
    }
    // This is reached only for a value outside the listed kinds.
    return "?";
}

std::optional<FaultKind> ParseFaultKind(std::string_view name) {
    for (FaultKind k : AllFaultKinds())
        if (name == FaultKindName(k)) return k;
    return std::nullopt;
}

std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<FaultRule> {
        if (error) *error = "bad fault \"" + std::string(text) + "\": " + why;
        return std::nullopt;
    };
    FaultRule rule;
    size_t eq = text.find('=');
    // Example: "2:d4=badsum*3" matches address 2 (decimal) and command 0xD4 (hex), and injects
    // BadSum three times. A field left out, or given as "*", keeps FaultRule's default.
    if (eq == std::string_view::npos) return fail("expected ADDR:CMD[:SUB]=KIND[*N]");
    std::string_view where = text.substr(0, eq), what = text.substr(eq + 1);
    size_t star = what.find('*');
    if (star != std::string_view::npos) {
        try {
            rule.times = std::stoi(std::string(what.substr(star + 1)));
        } catch (...) {
            return fail("bad repeat count");
        }
        // A count of 0 would leave the rule inert, because pickFault skips spent rules. Without
        // *N, the rule keeps FaultRule's default count.
        if (rule.times < 1) return fail("bad repeat count");
        what = what.substr(0, star);
    }
    auto kind = ParseFaultKind(what);
    if (!kind) return fail("unknown kind (noanswer, badsum, status, short, garbage, slow, late)");
    rule.kind = *kind;
    // The fields fill address, command and sub in that order. Only the address is decimal.
    int* fields[] = {&rule.address, &rule.command, &rule.sub};
    size_t i = 0;
    while (!where.empty()) {
        // A fourth colon-separated field is an error.
        if (i == 3) return fail("too many fields");
        size_t colon = where.find(':');
        std::string part(where.substr(0, colon));
        where = colon == std::string_view::npos ? std::string_view() : where.substr(colon + 1);
        if (part != "*") {
            try {
                size_t used = 0;
                int v = std::stoi(part, &used, i == 0 ? 10 : 16);
                // The whole part must be a number from 0 to 255.
                if (used != part.size() || v < 0 || v > 255) return fail("bad number " + part);
                *fields[i] = v;
            } catch (...) {
                return fail("bad number " + part);
            }
        }
        ++i;
    }
    return rule;
}

uint8_t FrameSum(const uint8_t* p, size_t n) {
    // The sum wraps modulo 256.
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s = uint8_t(s + p[i]);
    return s;
}

std::vector<uint8_t> MakeFrame(uint8_t address, const std::vector<uint8_t>& body) {
    // The length byte counts the whole frame: the start, the length, the address, the marker, the
    // body and the sum, hence body + 5. A one-byte body gives length 6. The sum covers every byte
    // before it.
    std::vector<uint8_t> f{kFrameStart, uint8_t(body.size() + 5), address, kFrameMarker};
    f.insert(f.end(), body.begin(), body.end());
    f.push_back(FrameSum(f.data(), f.size()));
    return f;
}

// A fixed seed makes random faults repeat from run to run until SetRandomFaults reseeds.
DeviceSimulator::DeviceSimulator() : rng_(1) {
    LoadState(DefaultStateText());
}

void DeviceSimulator::SetPresent(int block, bool present) {
    // Only blocks 1 to 3 can be made absent. In answer, the gas analyser replies whatever present
    // holds.
    if (block >= 1 && block <= 3) state_.present[size_t(block)] = present;
}

void DeviceSimulator::ClearFaults() {
    rules_.clear();
    // The kinds chosen and the generator's state stay for a later SetRandomFaults.
    faultProbability_ = 0;
}

void DeviceSimulator::SetRandomFaults(double probability, uint32_t seed, std::vector<FaultKind> kinds) {
    faultProbability_ = probability;
    faultKinds_ = kinds.empty() ? AllFaultKinds() : std::move(kinds);
    rng_.seed(seed);
}

int64_t DeviceSimulator::hostNow() const {
    // hostNow_, when set, replaces the wall clock, so the device clock can be driven without
    // waiting.
    return hostNow_ ? hostNow_() : int64_t(std::time(nullptr));
}

int64_t DeviceSimulator::DeviceTime() const {
    // After command 0xD1 the clock runs on from clockBase at host speed. Example: set at host time
    // 1000 to base B, it reads B + 60 at host time 1060.
    if (!state_.clockFollowsHost) return state_.clockBase + (hostNow() - state_.clockSetHost);
    std::time_t now = std::time_t(hostNow());
    std::tm tm{};
    // Local time is reinterpreted as UTC, so the gmtime in command 0xC1 yields the host's local
    // wall-clock fields.
    localtime_r(&now, &tm);
    return int64_t(timegm(&tm));
}

std::vector<Reply> DeviceSimulator::Feed(const uint8_t* data, size_t n) {
    input_.insert(input_.end(), data, data + n);
    std::vector<Reply> replies;
    size_t pos = 0;
    for (;;) {
        // Bytes before a start byte are skipped, and they are erased at the end.
        while (pos < input_.size() && input_[pos] != kFrameStart)
            ++pos;
        // A partial header stays buffered for the next Feed.
        if (input_.size() - pos < 2) break;
        size_t len = input_[pos + 1];
        // 6 is the five framing bytes plus one command byte. Because of this check, the body
        // handed on is never empty, and the block handlers may read d[0].
        if (len < 6) { // no room for a command: not a frame start after all
            ++pos;
            continue;
        }
        if (input_.size() - pos < len) break;
        const uint8_t* f = input_.data() + pos;
        // A start byte found inside noise or a body fails these checks, and the search resumes one
        // byte later.
        if (f[3] != kFrameMarker || FrameSum(f, len - 1) != f[len - 1]) {
            ++pos;
            continue;
        }
        if (auto r = handleFrame(f, len)) replies.push_back(std::move(*r));
        // The frame is consumed whether it got a reply or not.
        pos += len;
    }
    input_.erase(input_.begin(), input_.begin() + std::ptrdiff_t(pos));
    return replies;
}

std::optional<Reply> DeviceSimulator::handleFrame(const uint8_t* frame, size_t length) {
    const uint8_t address = frame[2];
    // data is the command and its arguments: everything between the marker and the sum.
    std::vector<uint8_t> data(frame + 4, frame + length - 1);
    // Every valid frame is logged, including those that get no answer.
    log_.push_back({address, data});
    auto body = answer(address, data);
    if (!body) return std::nullopt;
    Reply reply;
    reply.bytes = MakeFrame(address, *body);
    // Faults are drawn only for frames that have an answer, so a silent address uses up no rule.
    auto fault = pickFault(address, data);
    if (!fault) return reply;
    switch (*fault) {
    case FaultKind::NoAnswer:
        return std::nullopt;
    case FaultKind::BadSum:
        // Adding 1 to the last byte leaves its sum wrong.
        reply.bytes.back() = uint8_t(reply.bytes.back() + 1);
        break;
    case FaultKind::WrongStatus:
        // Byte 4 is the body's first byte, the status. Recomputing the sum leaves the status as
        // the only error.
        reply.bytes[4] = stFailed;
        reply.bytes.back() = FrameSum(reply.bytes.data(), reply.bytes.size() - 1);
        break;
    case FaultKind::ShortAnswer:
        // The frame keeps half its length, but at least 3 bytes: a 7-byte frame keeps 3, and a
        // 12-byte frame keeps 6.
        reply.bytes.resize(std::max<size_t>(3, reply.bytes.size() / 2));
        break;
    case FaultKind::Garbage:
        // The three bytes come ahead of an intact frame, so a reader must resynchronise on it.
        reply.bytes.insert(reply.bytes.begin(), {0x13, 0x00, 0xFE});
        break;
    case FaultKind::Slow:
        // Slow and Late only set a flag; the reply's bytes stay intact.
        reply.slow = true;
        break;
    case FaultKind::Late:
        reply.late = true;
        break;
    }
    return reply;
}

std::optional<FaultKind> DeviceSimulator::pickFault(uint8_t address, const std::vector<uint8_t>& data) {
    // Rules are tried in order, and the first match wins. A spent rule (count 0) is skipped, and a
    // negative count never decreases.
    for (FaultRule& r : rules_) {
        if (r.times == 0) continue;
        if (r.address >= 0 && r.address != address) continue;
        if (r.command >= 0 && (data.empty() || r.command != data[0])) continue;
        if (r.sub >= 0 && (data.size() < 2 || r.sub != data[1])) continue;
        if (r.times > 0) --r.times;
        return r.kind;
    }
    // The random draw happens only when no rule matched, and it takes numbers from the generator
    // only with a probability above 0.
    if (faultProbability_ > 0 && !faultKinds_.empty()) {
        std::uniform_real_distribution<double> coin(0.0, 1.0);
        if (coin(rng_) < faultProbability_) {
            std::uniform_int_distribution<size_t> pick(0, faultKinds_.size() - 1);
            return faultKinds_[pick(rng_)];
        }
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> DeviceSimulator::answer(uint8_t address,
                                                            const std::vector<uint8_t>& data) {
    // Addresses beyond the last block, and absent blocks, get no reply at all rather than a
    // refusal.
    if (address > blkEthernet) return std::nullopt; // nobody there
    if (address != blkGasAnalyser && !state_.present[address]) return std::nullopt;
    switch (address) {
    case blkGasAnalyser:
        return gasAnalyser(data);
    case blkInterface:
        return interfaceBlock(data);
    case blkRs485:
        return rs485Block(data);
    default:
        // Every address that passed the checks and is none of the first three comes here.
        return ethernetBlock(data);
    }
}

std::optional<Body> DeviceSimulator::gasAnalyser(const Body& d) {
    const size_t n = d.size();
    switch (d[0]) {
    case 0xC1: {
        std::time_t t = std::time_t(DeviceTime());
        std::tm tm{};
        gmtime_r(&t, &tm);
        // The clock answer is five BCD bytes: day, month, year within its century, hour and
        // minute.
        const uint8_t clock[] = {toBcd(tm.tm_mday), toBcd(tm.tm_mon + 1), toBcd((tm.tm_year + 1900) % 100),
                                 toBcd(tm.tm_hour), toBcd(tm.tm_min)};
        return readAnswer(0xC1, clock);
    }
    case 0xC2: {
        Body b = readAnswer(0xC2, state_.gasSerial);
        b.insert(b.end(), state_.gasProduction.begin(), state_.gasProduction.end());
        return b;
    }
    case 0xC3:
        return readAnswer(0xC3, state_.gasParams);
    case 0xC4:
        // Four texts of 32 bytes each: index d[1] selects bytes 32 * d[1] up to 32 * (d[1] + 1).
        if (n != 2 || d[1] > 3) return status(stRefused);
        return readAnswer(0xC4, std::vector<uint8_t>(state_.gasTexts.begin() + 32 * d[1],
                                                     state_.gasTexts.begin() + 32 * (d[1] + 1)));
    case 0xC5:
        if (n != 2) return status(stRefused);
        // This asks whether block d[1] is present; only blocks 1 to 3 can answer yes.
        return status(d[1] >= 1 && d[1] <= 3 && state_.present[d[1]] ? stOk : stRefused);
    case 0xC6: {
        Body b = readAnswer(0xC6, state_.verifyDate);
        b.push_back(state_.verifyInterval);
        return b;
    }
    case 0xD0:
        if (n != 2 || d[1] > 1) return status(stRefused);
        // Argument 1 enters service mode and 0 leaves it.
        serviceMode_ = d[1] == 1;
        showingTexts_ = false; // entering or leaving service mode ends the text display
        eventPart_ = 0;
        return status(stOk);
    case 0xD1: {
        // The command byte is followed by five BCD bytes, in the same order as the 0xC1 answer.
        if (!writeAllowed() || n != 6) return status(stRefused);
        int day = fromBcd(d[1], 1, 31), month = fromBcd(d[2], 1, 12), year = fromBcd(d[3], 0, 99);
        int hour = fromBcd(d[4], 0, 23), minute = fromBcd(d[5], 0, 59);
        if (day < 0 || month < 0 || year < 0 || hour < 0 || minute < 0) return status(stRefused);
        std::tm tm{};
        tm.tm_mday = day;
        tm.tm_mon = month - 1;
        // tm_year counts from 1900, so a year byte of 24 becomes 2024.
        tm.tm_year = year + 100;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        state_.clockBase = int64_t(timegm(&tm));
        state_.clockSetHost = hostNow();
        // From here DeviceTime runs from the value set, no longer from the host's local time.
        state_.clockFollowsHost = false;
        return status(stOk);
    }
    case 0xD3:
        if (!writeAllowed() || n != 13) return status(stRefused);
        // Bytes 1 and 2 carry the firmware version back; the device keeps its own.
        std::copy(d.begin() + 3, d.end(), state_.gasParams.begin() + 2);
        return status(stOk);
    case 0xD4:
        // The command byte, the text index and 32 text bytes make 34.
        if (!writeAllowed() || n != 34 || d[1] > 3) return status(stRefused);
        std::copy(d.begin() + 2, d.end(), state_.gasTexts.begin() + 32 * d[1]);
        return status(stOk);
    case 0xD5:
        if (!writeAllowed() || n != 1) return status(stRefused);
        showingTexts_ = true;
        return status(stOk);
    case 0xD6:
        if (!writeAllowed() || n != 2) return status(stRefused);
        state_.verifyInterval = d[1];
        return status(stOk);
    default:
        return status(stRefused);
    }
}

std::optional<Body> DeviceSimulator::interfaceBlock(const Body& d) {
    const size_t n = d.size();
    auto& ev = state_.events;
    switch (d[0]) {
    case 0xC2:
        return readAnswer(0xC2, state_.ifSerial);
    case 0xC3: {
        Body b = readAnswer(0xC3, state_.ifParams);
        // The first packet carries at most kEventsPerPacket events after the parameters; 0xC4
        // gives the rest.
        for (size_t i = 0; i < ev.size() && i < kEventsPerPacket; ++i)
            b.insert(b.end(), ev[i].begin(), ev[i].end());
        return b;
    }
    case 0xC4: {
        // The second part of the table; with no events beyond the first packet the block answers
        // status 0 and nothing else.
        if (ev.size() <= kEventsPerPacket) return status(0);
        Body b{readStatus(0xC4)};
        for (size_t i = kEventsPerPacket; i < ev.size(); ++i)
            b.insert(b.end(), ev[i].begin(), ev[i].end());
        return b;
    }
    case 0xC5:
        return readAnswer(0xC5, state_.ifTexts);
    case 0xD3:
        // The command byte, two version bytes and 30 parameter bytes make 33.
        if (!writeAllowed() || n != 33) return status(stRefused);
        std::copy(d.begin() + 3, d.end(), state_.ifParams.begin() + 2);
        eventPart_ = 0; // a new write of the block: the next event packet is part 1
        return status(stOk);
    case 0xD5:
        // The command byte and 64 text bytes make 65.
        if (!writeAllowed() || n != 65) return status(stRefused);
        std::copy(d.begin() + 1, d.end(), state_.ifTexts.begin());
        return status(stOk);
    case 0xD4: {
        // Part 1 replaces the table, part 2 (the next packet) continues it; the packets carry no
        // part number.
        const size_t pairs = (n - 1) / 2;
        // Each event is a byte pair after the command: n = 9 gives 4 pairs. A third packet is
        // refused until a 0xD3 write to this block, or a 0xD0 command, resets eventPart_.
        if (!writeAllowed() || n < 3 || (n - 1) % 2 != 0 || pairs > kEventsPerPacket || eventPart_ >= 2)
            return status(stRefused);
        if (eventPart_ == 0) ev.clear();
        // A packet refused here leaves eventPart_ unchanged, but a part 1 has already emptied the
        // table.
        if (ev.size() + pairs > kMaxEvents) return status(stRefused);
        for (size_t i = 0; i < pairs; ++i)
            ev.push_back({d[1 + 2 * i], d[2 + 2 * i]});
        ++eventPart_;
        return status(stOk);
    }
    default:
        return status(stRefused);
    }
}

std::optional<Body> DeviceSimulator::rs485Block(const Body& d) {
    switch (d[0]) {
    case 0xC2:
        return readAnswer(0xC2, state_.rsSerial);
    case 0xC3:
        return readAnswer(0xC3, state_.rsParams);
    case 0xD3:
        // The command byte, two version bytes and 138 parameter bytes make 141.
        if (!writeAllowed() || d.size() != 141) return status(stRefused);
        std::copy(d.begin() + 3, d.end(), state_.rsParams.begin() + 2);
        return status(stOk);
    default:
        return status(stRefused);
    }
}

std::optional<Body> DeviceSimulator::ethernetBlock(const Body& d) {
    switch (d[0]) {
    case 0xC1:
        return readAnswer(0xC1, state_.mac);
    case 0xC2:
        return readAnswer(0xC2, state_.ethSerial);
    case 0xC3:
        return readAnswer(0xC3, state_.ethParams);
    case 0xD3:
        // The command byte, two version bytes and 16 parameter bytes make 19.
        if (!writeAllowed() || d.size() != 19) return status(stRefused);
        std::copy(d.begin() + 3, d.end(), state_.ethParams.begin() + 2);
        return status(stOk);
    case 0xD4:
        return ethernetFiles(d); // the file store works outside service mode too
    default:
        return status(stRefused);
    }
}

std::optional<Body> DeviceSimulator::ethernetFiles(const Body& d) {
    if (d.size() < 2) return status(stRefused);
    auto& files = state_.files;
    // used is the total size of the stored files; it does not count a pending upload.
    uint32_t used = 0;
    for (const auto& f : files)
        used += uint32_t(f.data.size());
    switch (d[1]) {
    case 0x00: {
        // A list query starts afresh: chunks of an upload that never finished are dropped.
        pendingUpload_.clear();
        // The answer has 11 bytes: the status, the subcommand, the file count, the bytes used and
        // the capacity, both little-endian.
        Body b{stFileOk, 0x00, uint8_t(files.size())};
        putLe32(b, used);
        putLe32(b, state_.storeCapacity);
        return b;
    }
    case 0x04: {
        // A file is named by its index in the store's order.
        if (d.size() != 3 || d[2] >= files.size()) return status(stFailed);
        const EthFile& f = files[d[2]];
        Body b{stFileOk, 0x04};
        putLe32(b, uint32_t(f.data.size()));
        // The answer's length byte caps its frame at 255 bytes: a longer name goes out cut.
        const size_t room = 255 - 5 - b.size();
        b.insert(b.end(), f.name.begin(), f.name.begin() + std::ptrdiff_t(std::min(f.name.size(), room)));
        return b;
    }
    case 0x01: {
        const size_t chunk = d.size() - 2;
        if (chunk == 0) return status(stRefused);
        // Example: with a capacity of 1000, 900 used and 50 pending, a 60-byte chunk makes 1010
        // and fails. The bytes already pending stay.
        if (pendingUpload_.size() + chunk > kMaxFileSize ||
            used + pendingUpload_.size() + chunk > state_.storeCapacity)
            return status(stFailed);
        pendingUpload_.insert(pendingUpload_.end(), d.begin() + 2, d.end());
        return status(stOk);
    }
    case 0x02: {
        std::string name(d.begin() + 2, d.end());
        std::vector<uint8_t> data = std::move(pendingUpload_);
        // A moved-from vector has no guaranteed contents, so clearing it ensures the next upload
        // starts empty. The pending data is gone even when the commit fails below.
        pendingUpload_.clear();
        if (name.empty() || data.empty()) return status(stFailed);
        auto same =
            std::find_if(files.begin(), files.end(), [&](const EthFile& f) { return f.name == name; });
        if (same != files.end()) {
            same->data = std::move(data); // a file of that name is replaced where it stands
        } else {
            // kMaxFiles limits only new names; replacing a file of the same name always fits.
            if (files.size() >= kMaxFiles) return status(stFailed);
            files.push_back({name, std::move(data)});
        }
        return status(stOk);
    }
    case 0x03:
        pendingUpload_.clear();
        if (d.size() == 2) {
            files.clear();
            return status(stOk);
        }
        if (d.size() != 3 || d[2] >= files.size()) return status(stFailed);
        // Files after the erased one move down one index.
        files.erase(files.begin() + d[2]);
        return status(stOk);
    default:
        return status(stRefused);
    }
}

} // namespace devsim

// The adapter calls over a real tty: a pseudo-terminal whose other end the test holds.

#include "platform/serial/Ftd2xx.h"
#include "platform/serial/SerialTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Tests the FT_* serial adapter calls against a real terminal, using a pseudo-terminal whose
// master end plays the device. SetUp creates the terminal, keeps its own descriptor `peer` on the
// slave end and points KVT_SERIAL_PORT at the slave path, so FT_Open(0, ...) opens that terminal.
// The test writes to `master` to send bytes to the adapter (toAdapter), reads `master` to see what
// the adapter sent (fromAdapter), and reads the terminal's termios through `peer` (settings).
// TearDown closes whatever is still open; a test that closes `handle` or the descriptors itself
// must set them to nullptr or -1 first. Two tests run without the fixture: one passes unknown
// handles to every call, and one runs FindFtdiPorts over a sysfs tree built in a temporary
// directory.
class SerialPty : public ::testing::Test {
protected:
    void SetUp() override {
        // posix_openpt, grantpt and unlockpt must run in this order before the slave end can be
        // opened; O_NOCTTY keeps the terminal from becoming the process's controlling terminal.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        // ptsname answers a static buffer, so the path is copied into a std::string before any
        // later call can overwrite it.
        slavePath = ::ptsname(master);
        // Keep a descriptor of our own, so the terminal's settings can be looked at and the
        // terminal stays alive between opens.
        peer = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(peer, 0);
        // The settings belong to the terminal, so raw mode set through `peer` also holds before
        // the adapter opens it. Without raw mode, bytes written to master would be held back until
        // a line end, and echo would send them back to master. Either would break the stale-input
        // and exchange checks.
        termios t{};
        ::tcgetattr(peer, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(peer, TCSANOW, &t);
        ::setenv("KVT_SERIAL_PORT", slavePath.c_str(), 1);
    }
    void TearDown() override {
        // Only a handle the test left open is closed here; tests that close it themselves set it
        // to nullptr so it is not closed a second time.
        if (handle) FT_Close(handle);
        ::unsetenv("KVT_SERIAL_PORT");
        ::close(peer);
        ::close(master);
    }
    void toAdapter(const std::vector<uint8_t>& bytes) {
        // Bytes written to the master end arrive as received input at the slave end, which the
        // adapter holds open.
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        // Let the line discipline move them across.
        for (int i = 0; i < 100; ++i) {
            uint32_t n = 0;
            // This polls the adapter's queue up to 100 times, 1 ms apart, and stops as soon as all
            // the bytes are counted. With no handle, or if the bytes never arrive, it returns
            // after about 100 ms and the test's own checks report the shortfall.
            if (handle && FT_GetQueueStatus(handle, &n) == FT_OK && n >= bytes.size()) return;
            ::usleep(1000);
        }
    }
    // Collects what the adapter wrote until at least n bytes have come, or until one second passes
    // with nothing new; the result may be shorter than n.
    std::vector<uint8_t> fromAdapter(size_t n) {
        std::vector<uint8_t> out;
        while (out.size() < n) {
            pollfd p{master, POLLIN, 0};
            // A zero result is a time-out and a negative one is an error; both end the collection
            // with what has come so far.
            if (::poll(&p, 1, 1000) <= 0) break;
            uint8_t buf[256];
            ssize_t got = ::read(master, buf, sizeof buf);
            if (got <= 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
    // Reads the settings through the test's own descriptor; since they belong to the terminal,
    // they show what the adapter set on its descriptor.
    termios settings() {
        termios t{};
        ::tcgetattr(peer, &t);
        return t;
    }

    // -1 marks a descriptor as closed; close(-1) in TearDown then just fails with EBADF.
    int master = -1, peer = -1;
    std::string slavePath;
    // nullptr means there is nothing for TearDown to close.
    FT_HANDLE handle = nullptr;
};

} // namespace

TEST_F(SerialPty, OpenSetUpExchangeClose) {
    ASSERT_EQ(FT_Open(0, &handle), FT_OK) << FT_GetLastOpenError();
    ASSERT_NE(handle, nullptr);
    // After a successful open, the last-open-error text is empty.
    EXPECT_EQ(FT_GetLastOpenError(), "");

    EXPECT_EQ(FT_SetBaudRate(handle, 38400), FT_OK);
    EXPECT_EQ(FT_SetTimeouts(handle, 100, 100), FT_OK);
    EXPECT_EQ(FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
    termios t = settings();
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B38400));
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B38400));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    // No parity, one stop bit and no RTS/CTS hardware flow control.
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    // The adapter must leave the terminal raw, or line editing, echo and signal characters would
    // change the byte stream.
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG)) << "raw mode";
    EXPECT_FALSE(t.c_iflag & (IXON | ICRNL));
    EXPECT_FALSE(t.c_oflag & OPOST);

    // The frame's bytes are opaque here; what counts is that FT_Write sends them unchanged and
    // fromAdapter reads the same seven bytes from the master.
    const std::vector<uint8_t> frame{0xAA, 0x07, 0x00, 0xA1, 0xC5, 0x02, 0x19};
    uint32_t written = 0;
    EXPECT_EQ(FT_Write(handle, frame.data(), uint32_t(frame.size()), &written), FT_OK);
    EXPECT_EQ(written, frame.size());
    EXPECT_EQ(fromAdapter(frame.size()), frame);

    // Every byte value passes untouched (no CR/LF or flow-control translation).
    std::vector<uint8_t> answer;
    // All 256 values include carriage return, newline and the XON/XOFF control bytes, which ICRNL
    // or IXON would change or swallow if left on.
    for (int i = 0; i < 256; ++i)
        answer.push_back(uint8_t(i));
    toAdapter(answer);
    uint32_t waiting = 0;
    EXPECT_EQ(FT_GetQueueStatus(handle, &waiting), FT_OK);
    EXPECT_EQ(waiting, 256u);
    std::vector<uint8_t> got(256);
    uint32_t n = 0;
    // A read of 2 followed by a read of 254 shows that a short read leaves the rest queued and
    // that the next read continues in order.
    EXPECT_EQ(FT_Read(handle, got.data(), 2, &n), FT_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(FT_Read(handle, got.data() + 2, 254, &n), FT_OK);
    EXPECT_EQ(n, 254u);
    EXPECT_EQ(got, answer);
    EXPECT_EQ(FT_GetQueueStatus(handle, &waiting), FT_OK);
    EXPECT_EQ(waiting, 0u);

    EXPECT_EQ(FT_Close(handle), FT_OK);
    // A second close of the same handle is refused with FT_INVALID_HANDLE; `handle` is then
    // cleared so TearDown does not try a third time.
    EXPECT_EQ(FT_Close(handle), FT_INVALID_HANDLE) << "a closed handle is not closed twice";
    handle = nullptr;
}

TEST_F(SerialPty, OtherDataCharacteristicsAndBadValues) {
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    // A pseudo-terminal always keeps 8 bits without parity, so only the stop bits show here.
    EXPECT_EQ(FT_SetDataCharacteristics(handle, FT_BITS_7, FT_STOP_BITS_2, FT_PARITY_EVEN), FT_OK);
    termios t = settings();
    // FT_STOP_BITS_2 shows as CSTOPB, and the following call with FT_STOP_BITS_1 clears it again.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_EQ(FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_ODD), FT_OK);
    t = settings();
    EXPECT_FALSE(t.c_cflag & CSTOPB);

    // 12345 is not one of the standard rates, so the adapter refuses it with FT_INVALID_BAUD_RATE.
    EXPECT_EQ(FT_SetBaudRate(handle, 12345), FT_INVALID_BAUD_RATE);
    // The raw values 6, 1 and 5 are each refused with FT_INVALID_PARAMETER.
    EXPECT_EQ(FT_SetDataCharacteristics(handle, 6, FT_STOP_BITS_1, FT_PARITY_NONE), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetDataCharacteristics(handle, FT_BITS_8, 1, FT_PARITY_NONE), FT_INVALID_PARAMETER);
    EXPECT_EQ(FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, 5), FT_INVALID_PARAMETER);
    // After the refusals, a valid rate still applies and shows in the terminal's output speed.
    EXPECT_EQ(FT_SetBaudRate(handle, 115200), FT_OK);
    t = settings();
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B115200));
}

TEST_F(SerialPty, ReadWaitsForTheTimeOutAndReturnsWhatCame) {
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    // Both time-outs are 80 ms, which sets the bounds checked below.
    ASSERT_EQ(FT_SetTimeouts(handle, 80, 80), FT_OK);
    toAdapter({1, 2, 3});
    uint8_t buf[10] = {};
    uint32_t n = 99;
    auto t0 = std::chrono::steady_clock::now();
    // Asking for 10 bytes when only 3 come returns FT_OK with the count 3 once the read time-out
    // ends.
    EXPECT_EQ(FT_Read(handle, buf, 10, &n), FT_OK) << "a time-out is not an error";
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(buf[2], 3);
    // The bounds allow 10 ms of slack below the 80 ms time-out and plenty above it.
    EXPECT_GE(ms, 70);
    EXPECT_LT(ms, 1000);

    // Bytes already waiting come back at once.
    toAdapter({4, 5});
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(FT_Read(handle, buf, 2, &n), FT_OK);
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(n, 2u);
    // A read that asks for no more than is waiting returns at once, without waiting out the 80 ms.
    EXPECT_LT(ms, 50);
}

TEST_F(SerialPty, StaleInputIsFlushedWhenThePortOpens) {
    ASSERT_EQ(::write(master, "\x01\x02\x03", 3), 3);
    // The bytes must be waiting at the adapter's end before it opens.
    int waitingAtPeer = 0;
    // Polls the slave end up to 1000 times with a 1 ms poll each, until FIONREAD counts all three
    // bytes waiting there.
    for (int i = 0; i < 1000 && waitingAtPeer < 3; ++i) {
        pollfd p{peer, POLLIN, 0};
        ::poll(&p, 1, 1);
        ::ioctl(peer, FIONREAD, &waitingAtPeer);
    }
    ASSERT_EQ(waitingAtPeer, 3);
    // FT_Open must discard the waiting bytes, so the queue it reports right afterwards is empty.
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    uint32_t waiting = 99;
    EXPECT_EQ(FT_GetQueueStatus(handle, &waiting), FT_OK);
    EXPECT_EQ(waiting, 0u);
}

TEST_F(SerialPty, PurgeAndWaitForReceive) {
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    toAdapter({1, 2, 3});
    uint32_t waiting = 0;
    EXPECT_EQ(FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
    EXPECT_EQ(FT_GetQueueStatus(handle, &waiting), FT_OK);
    EXPECT_EQ(waiting, 0u);
    // A mask that is not a combination of the two purge flags is refused.
    EXPECT_EQ(FT_Purge(handle, 4), FT_INVALID_PARAMETER);

    // Nothing comes: the wait lasts its time-out and is no error.
    auto t0 = std::chrono::steady_clock::now();
    // With nothing arriving, the wait lasts its full 60 ms and still answers FT_OK.
    EXPECT_EQ(FT_WaitForReceive(handle, 60), FT_OK);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, 55);
    EXPECT_LT(ms, 1000);
    // A byte on its way ends the wait when it arrives, long before the time-out.
    t0 = std::chrono::steady_clock::now();
    // The writer thread sends one byte after 30 ms, while the main thread is already waiting.
    std::thread late([this] {
        ::usleep(30000);
        // An ASSERT inside the lambda only returns from the lambda; the failure is still recorded
        // for the test.
        ASSERT_EQ(::write(master, "\x07", 1), 1);
    });
    EXPECT_EQ(FT_WaitForReceive(handle, 5000), FT_OK);
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // The thread is joined before the checks, so its write has certainly happened.
    late.join();
    // The lower bound allows 5 ms of slack on the 30 ms delay; the upper bound is well below the 5
    // s time-out, so the wait ended when the byte came.
    EXPECT_GE(ms, 25);
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(FT_GetQueueStatus(handle, &waiting), FT_OK);
    // Waiting for input does not consume it: the byte is still queued afterwards.
    EXPECT_EQ(waiting, 1u);
}

TEST_F(SerialPty, BusyPortAndItsRelease) {
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    // Pre-filled with a non-null value, so the test can see that a failed open writes nullptr to
    // it.
    FT_HANDLE second = reinterpret_cast<FT_HANDLE>(0x1);
    EXPECT_EQ(FT_Open(0, &second), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(second, nullptr);
    // The reason text must carry both the busy-port wording and the slave's path.
    EXPECT_NE(FT_GetLastOpenError().find("занят"), std::string::npos) << FT_GetLastOpenError();
    EXPECT_NE(FT_GetLastOpenError().find(slavePath), std::string::npos);
    ASSERT_EQ(FT_Close(handle), FT_OK);
    handle = nullptr;
    // The port can be opened again after the first handle is closed.
    EXPECT_EQ(FT_Open(0, &handle), FT_OK) << "closing releases the port: " << FT_GetLastOpenError();
}

TEST_F(SerialPty, OpenFailuresHaveDistinctStatusesAndReasons) {
    // The process id in the name keeps parallel runs from sharing one directory.
    const fs::path dir = fs::temp_directory_path() / ("kvt-serial-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string missing = (dir / "ttyUSB9").string();
    const std::string plain = (dir / "file").string();
    // A regular file with one byte exists but is not a terminal, so opening it must fail with a
    // status different from a missing path.
    std::ofstream(plain) << "x";

    FT_HANDLE h = nullptr;
    ::setenv("KVT_SERIAL_PORT", missing.c_str(), 1);
    EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_FOUND);
    EXPECT_NE(FT_GetLastOpenError().find(missing), std::string::npos);

    ::setenv("KVT_SERIAL_PORT", plain.c_str(), 1);
    EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_OPENED);
    EXPECT_NE(FT_GetLastOpenError().find("не является последовательным портом"), std::string::npos);

    ::setenv("KVT_SERIAL_PORT", slavePath.c_str(), 1);
    // KVT_SERIAL_PORT names adapter 0 only, so index 1 is not found even though the path is valid.
    EXPECT_EQ(FT_Open(1, &h), FT_DEVICE_NOT_FOUND) << "the variable names adapter 0 only";

    // Root is not stopped by file permissions, so the access-denied case runs only for other
    // users.
    if (::geteuid() != 0) {
        // With every permission removed, the open fails with a permission error, which must map to
        // FT_DEVICE_ACCESS_DENIED; its reason mentions a group.
        fs::permissions(plain, fs::perms::none);
        ::setenv("KVT_SERIAL_PORT", plain.c_str(), 1);
        EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_ACCESS_DENIED);
        EXPECT_NE(FT_GetLastOpenError().find("группу"), std::string::npos) << FT_GetLastOpenError();
    }
    fs::remove_all(dir);
}

TEST(SerialHandles, CallsOnUnknownHandlesFail) {
    int dummy = 0;
    // The address of a local int is never a handle FT_Open gave out, so every call must reject it.
    FT_HANDLE bogus = &dummy;
    uint8_t buf[4];
    uint32_t n = 0;
    EXPECT_EQ(FT_Close(nullptr), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Close(bogus), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Read(bogus, buf, 4, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Write(bogus, buf, 4, &n), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_SetBaudRate(bogus, 38400), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_SetDataCharacteristics(bogus, 8, 0, 0), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_SetTimeouts(bogus, 100, 100), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_GetQueueStatus(bogus, &n), FT_INVALID_HANDLE);
    // A null pointer for the handle is refused as a parameter error, not as a handle error.
    EXPECT_EQ(FT_Open(0, nullptr), FT_INVALID_PARAMETER);
}

TEST(SerialSysfs, FtdiPortsAreFoundAndOrderedByName) {
    const fs::path root = fs::temp_directory_path() / ("kvt-sysfs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Builds a USB device directory holding idVendor, an interface directory below it containing
    // the tty directory, and the class/tty/<name>/device link pointing at that tty directory. The
    // finder is expected to go from the link up to the vendor file.
    auto usbPort = [&](const std::string& tty, const std::string& bus, const char* vendor) {
        const fs::path usb = root / "devices" / "pci0000:00" / bus;
        const fs::path port = usb / (bus + ":1.0") / tty;
        fs::create_directories(port);
        std::ofstream(usb / "idVendor") << vendor << "\n";
        fs::create_directories(root / "class" / "tty" / tty);
        fs::create_directory_symlink(port, root / "class" / "tty" / tty / "device");
    };
    usbPort("ttyUSB10", "1-1", "0403");
    usbPort("ttyUSB2", "1-2", "0403");
    usbPort("ttyUSB1", "1-3", "067b");                       // another maker's adapter
    // tty0 has no device link at all, and ttyS0 has a platform device with no idVendor above it;
    // both must be skipped.
    fs::create_directories(root / "class" / "tty" / "tty0"); // a console: no device at all
    fs::create_directories(root / "devices" / "platform" / "serial8250" / "ttyS0");
    fs::create_directories(root / "class" / "tty" / "ttyS0");
    fs::create_directory_symlink(root / "devices" / "platform" / "serial8250" / "ttyS0",
                                 root / "class" / "tty" / "ttyS0" / "device");

    // ttyUSB2 comes before ttyUSB10 because the ports are ordered by their number; a plain string
    // order would put "ttyUSB10" first. ttyUSB1 is left out because its vendor is 067b. The second
    // argument is the directory prefixed to each name.
    EXPECT_EQ(FindFtdiPorts(root.string(), "/dev"),
              (std::vector<std::string>{"/dev/ttyUSB2", "/dev/ttyUSB10"}));
    // A sysfs root that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(FindFtdiPorts((root / "nothing").string()).empty());
    fs::remove_all(root);
}

TEST_F(SerialPty, HangUpOfTheOtherEndIsAnIoError) {
    ASSERT_EQ(FT_Open(0, &handle), FT_OK);
    ASSERT_EQ(FT_SetTimeouts(handle, 200, 200), FT_OK);
    ::close(peer);
    ::close(master);
    // Both are set to -1 so TearDown does not close descriptor numbers that may since have been
    // reused.
    peer = master = -1;
    uint8_t buf[4];
    uint32_t n = 0;
    // With both ends of the terminal closed, the slave end is hung up, and the read reports
    // FT_IO_ERROR rather than an ordinary time-out.
    EXPECT_EQ(FT_Read(handle, buf, 4, &n), FT_IO_ERROR);
}

// The real program under a real X server: Xvfb, the simulated device on a pseudo-terminal, and
// setupkvt driven with X input (xdotool's XTest), as a user drives it.  It reads the whole device
// through the menu and looks at what the user would see: the summary box and the status bar, and
// at what the device was asked.  The windows are saved as PNG files under screenshots/.

#include "XInput.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QSize>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path BinDir() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// A child process with its standard output on a pipe (optional) and standard error in a file.
struct Child {
    pid_t pid = -1;
    int out = -1;

    void Start(std::vector<std::string> args, const std::vector<std::string>& env, const std::string& errFile,
               bool pipeOut) {
        int p[2] = {-1, -1};
        if (pipeOut && ::pipe(p) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            if (pipeOut) {
                ::dup2(p[1], 1);
                ::close(p[0]);
                ::close(p[1]);
            } else {
                int devnull = ::open("/dev/null", O_WRONLY);
                ::dup2(devnull, 1);
            }
            int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) ::dup2(err, 2);
            for (int fd = 3; fd < 256; ++fd)
                ::close(fd);
            for (const std::string& e : env) {
                const size_t eq = e.find('=');
                if (eq == std::string::npos)
                    ::unsetenv(e.c_str());
                else
                    ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        if (pipeOut) {
            ::close(p[1]);
            out = p[0];
        }
    }
    // The next line of standard output, or "" after the time-out.
    std::string Line(std::chrono::milliseconds timeout) {
        std::string line;
        char c;
        pollfd p{out, POLLIN, 0};
        while (::poll(&p, 1, int(timeout.count())) > 0 && ::read(out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    void Stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(50ms);
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        pid = -1;
        if (out >= 0) ::close(out);
        out = -1;
    }
    ~Child() { Stop(); }
};

// Runs a command and answers its standard output (trailing blanks removed); -1 status on failure.
std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = ::pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())))
        out.pop_back();
    return out;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int Shift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// An X window dump (xwd's format: a big-endian header, the window's name, the colour map, then
// the pixels) of a true-colour window, as an image.
QImage ReadXwd(const fs::path& path) {
    const std::string data = ReadFile(path);
    const auto* d = reinterpret_cast<const uint8_t*>(data.data());
    if (data.size() < 100) return {};
    auto field = [&](int i) { return Be32(d + 4 * i); };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                   bitsPerPixel = field(11), bytesPerLine = field(12), red = field(14), green = field(15),
                   blue = field(16), colours = field(19);
    const size_t pixels = size_t(headerSize) + size_t(colours) * 12;
    if (field(1) != 7 || (bitsPerPixel != 32 && bitsPerPixel != 24) ||
        data.size() < pixels + size_t(bytesPerLine) * height)
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    const int bytes = int(bitsPerPixel / 8);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = d + pixels + size_t(y) * bytesPerLine;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * bytes;
            uint32_t v = 0;
            for (int k = 0; k < bytes; ++k)
                v |= uint32_t(p[byteOrder == 0 ? k : bytes - 1 - k]) << (8 * k);
            image.setPixel(int(x), int(y),
                           qRgb(int((v & red) >> Shift(red)), int((v & green) >> Shift(green)),
                                int((v & blue) >> Shift(blue))));
        }
    }
    return image;
}

// Pixels darker than the panel's background in a rectangle: text drawn there.
int DarkPixels(const QImage& image, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100) ++n;
    return n;
}

class X11Smoke : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
            if (OnPath(tool)) continue;
            // The set-up installs them; only outside it may the test be skipped.
            if (std::getenv("KVT_REQUIRE_X11")) FAIL() << tool << " is missing; run scripts/setup.sh";
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
        }
        for (const char* program : {"setupkvt", "kvt-devsim"})
            if (!fs::exists(BinDir() / program)) GTEST_SKIP() << program << " is not built";
        work = fs::temp_directory_path() / ("kvt-x11-" + std::to_string(::getpid()));
        fs::create_directories(work);
        shots = BinDir().parent_path() / "screenshots";
        fs::create_directories(shots);

        // The tool and the X tools connect only once the server answers.
        display = xvfb.Start((work / "xvfb.log").string());
        ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << ReadFile(work / "xvfb.log");
    }
    void TearDown() override {
        tool.Stop();
        devsim.Stop();
        xvfb.Stop();
        if (!work.empty()) fs::remove_all(work);
    }

    std::string X(const std::string& args, int* status = nullptr) {
        return RunCommand("DISPLAY=" + display + " " + args + " 2>/dev/null", status);
    }
    // The first window whose name is exactly Name, waiting for it up to Timeout.
    std::string FindWindow(const std::string& name, std::chrono::milliseconds timeout = 60s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            std::string ids = X("xdotool search --onlyvisible --name '^" + name + "$'");
            if (!ids.empty()) return ids.substr(0, ids.find('\n'));
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }
    // Saves the window (by its own id: the root image shows other windows black under Xvfb). A
    // dump that fails (a busy machine) is taken again, a few times.
    QImage Capture(const std::string& window, const std::string& name) {
        const fs::path xwd = work / (name + ".xwd");
        QImage image;
        for (int attempt = 0; attempt < 5 && image.isNull(); ++attempt) {
            if (attempt) std::this_thread::sleep_for(200ms);
            int status = 0;
            X("xwd -silent -id " + window + " -out " + xwd.string(), &status);
            image = ReadXwd(xwd);
        }
        if (!image.isNull()) image.save(QString::fromStdString((shots / (name + ".png")).string()));
        return image;
    }

    // Starts the simulator with Args and the tool on its terminal; answers the main window's id
    // once it has painted.
    std::string StartBoth(std::vector<std::string> args) {
        args.insert(args.begin(), {(BinDir() / "kvt-devsim").string(), "--verbose"});
        devsim.Start(args, {}, (work / "devsim.log").string(), true);
        const std::string port = devsim.Line(10s);
        if (port.rfind("/dev/", 0) != 0) return {};
        tool.Start({(BinDir() / "setupkvt").string()},
                   {"DISPLAY=" + display, "QT_QPA_PLATFORM", "KVT_SERIAL_PORT=" + port, "LANG=C.UTF-8"},
                   (work / "setupkvt.log").string(), false);
        const std::string main = FindWindow("Настройка КВИНТОРЕЛЬ 0.14");
        // Until the window has painted the server holds it black.
        for (int i = 0; !main.empty() && i < 100; ++i) {
            const QImage image = Capture(main, "x11-main-start");
            if (!image.isNull() && DarkPixels(image, image.rect()) < image.width() * image.height() / 2)
                break;
            std::this_thread::sleep_for(100ms);
        }
        return main;
    }
    // «Загрузить» opens the read menu under it; the second item is «Устройство».
    void ReadWholeDevice(const std::string& main) {
        const auto windows = [&] { return X("xdotool search --onlyvisible --class '^setupkvt$'"); };
        const std::string before = windows();
        X("xdotool mousemove --window " + main + " 823 38 click 1");
        // The menu is a window of its own: the keys go to it once it is there.
        for (const auto end = std::chrono::steady_clock::now() + 10s;
             windows() == before && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(20ms);
        X("xdotool key Down Down Return");
    }
    // Closes a message box with its default button (no window manager runs: the box is given
    // the focus directly) and waits until it has gone.
    void CloseBox(const std::string& box, const std::string& name) {
        X("xdotool windowfocus --sync " + box);
        X("xdotool key Return");
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!X("xdotool search --onlyvisible --name '^" + name + "$'").empty() &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(100ms);
    }
    // Captures the main window until Done answers true for it, or Over answers true (the state
    // looked for has passed), or thirty seconds have gone; answers the last capture made.
    QImage CaptureUntil(
        const std::string& main, const std::string& name, const std::function<bool(const QImage&)>& done,
        const std::function<bool()>& over = [] { return false; }) {
        QImage image;
        for (const auto end = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < end;) {
            const QImage now = Capture(main, name);
            if (!now.isNull()) image = now;
            if ((!image.isNull() && done(image)) || over()) break;
        }
        return image;
    }

    const QRect panel0{4, 430, 140, 12}, panel1{156, 430, 300, 12};
    xinput::TestXServer xvfb;
    Child devsim, tool;
    std::string display;
    fs::path work, shots;
};

} // namespace

TEST_F(X11Smoke, WholeDeviceReadThroughTheMenu) {
    const fs::path log = work / "devsim.log";
    const fs::path saved = work / "state.txt";
    const std::string main = StartBoth({"--save", saved.string()});
    ASSERT_FALSE(main.empty()) << "the main window did not show: " << ReadFile(work / "setupkvt.log")
                               << ReadFile(log);
    const QImage before = Capture(main, "x11-main-before");
    ASSERT_EQ(before.size(), QSize(881, 446));
    EXPECT_EQ(DarkPixels(before, panel0) + DarkPixels(before, panel1), 0) << "the status bar starts empty";

    ReadWholeDevice(main);
    const std::string box = FindWindow("Загрузка настроек");
    ASSERT_FALSE(box.empty()) << "no summary box: " << ReadFile(work / "setupkvt.log");
    const QImage summary = Capture(box, "x11-read-summary");
    EXPECT_GT(summary.width(), 150);
    EXPECT_GT(summary.height(), 80);
    CloseBox(box, "Загрузка настроек");

    // «Устройство» and «Настройки загружены» in the two panels.
    const QImage after = CaptureUntil(main, "x11-main-after-read", [&](const QImage& i) {
        return DarkPixels(i, panel0) > 20 && DarkPixels(i, panel1) > 20;
    });
    ASSERT_EQ(after.size(), QSize(881, 446));
    EXPECT_GT(DarkPixels(after, panel0), 20);
    EXPECT_GT(DarkPixels(after, panel1), 20);

    // The device was asked for every block and changed nothing.
    tool.Stop();
    devsim.Stop();
    const std::string fresh = RunCommand((BinDir() / "kvt-devsim").string() + " --print-state");
    std::string state = ReadFile(saved);
    while (!state.empty() && std::isspace(static_cast<unsigned char>(state.back())))
        state.pop_back();
    EXPECT_FALSE(state.empty());
    EXPECT_EQ(state, fresh) << "a read leaves the device as it was";
    const std::string requests = ReadFile(log);
    for (const char* read : {"-> [0] C3", "-> [1] C3", "-> [2] C3", "-> [3] C3", "-> [3] D4 00"})
        EXPECT_NE(requests.find(read), std::string::npos) << read << "\n" << requests;
    for (const char* write : {"D0 01", "-> [0] D3", "-> [1] D3", "-> [2] D3", "-> [3] D3"})
        EXPECT_EQ(requests.find(write), std::string::npos) << write;
}

// A silent device: while the tool waits its ten seconds the window keeps painting and the status
// bar says what is being read; the error box names the block; afterwards the status bar is as it
// was.
TEST_F(X11Smoke, WindowPaintsWhileTheDeviceIsSilent) {
    const std::string main = StartBoth({"--fault", "0:C3=noanswer*1"});
    ASSERT_FALSE(main.empty()) << "the main window did not show: " << ReadFile(work / "setupkvt.log");
    ReadWholeDevice(main);
    // The status bar fills in once the read has started; the device then stays silent for ten
    // seconds, so a capture that shows it is one taken while the tool waits (the error box that
    // ends the wait is not there yet).
    const QImage waiting = CaptureUntil(
        main, "x11-main-waiting",
        [&](const QImage& i) { return DarkPixels(i, panel0) > 20 && DarkPixels(i, panel1) > 20; },
        [&] { return !X("xdotool search --onlyvisible --name '^Загрузка настроек$'").empty(); });
    ASSERT_EQ(waiting.size(), QSize(881, 446));
    EXPECT_GT(DarkPixels(waiting, panel0), 20) << "«Блок газоанализатора»";
    EXPECT_GT(DarkPixels(waiting, panel1), 20) << "«Загрузка настроек…»";
    EXPECT_TRUE(X("xdotool search --onlyvisible --name '^Загрузка настроек$'").empty()) << "still waiting";

    const std::string box = FindWindow("Загрузка настроек", 30s);
    ASSERT_FALSE(box.empty()) << "no error box";
    Capture(box, "x11-read-timeout");
    CloseBox(box, "Загрузка настроек");
    const QImage after = CaptureUntil(main, "x11-main-after-timeout", [&](const QImage& i) {
        return DarkPixels(i, panel0) + DarkPixels(i, panel1) == 0;
    });
    EXPECT_EQ(DarkPixels(after, panel0) + DarkPixels(after, panel1), 0)
        << "a failed read leaves the status bar";
}

// The event editor opened by a double click on the events grid (with the release of the double
// click still to come while it opens) takes the first click on «Сохранить», on a row and on the
// empty grid, where the saved event becomes the first row.
TEST_F(X11Smoke, EventEditorOpenedByADoubleClickSavesOnTheFirstClick) {
    const std::string main = StartBoth({});
    ASSERT_FALSE(main.empty()) << "the main window did not show: " << ReadFile(work / "setupkvt.log");
    ReadWholeDevice(main);
    const std::string box = FindWindow("Загрузка настроек");
    ASSERT_FALSE(box.empty()) << "no summary box: " << ReadFile(work / "setupkvt.log");
    CloseBox(box, "Загрузка настроек");

    // Pixels of the first row's condition cell that are not the window's white: a row is there.
    const QRect firstRow{40, 126, 180, 10};
    auto rowShown = [&](const char* shot) {
        const QImage image = Capture(main, shot);
        int n = 0;
        for (int y = firstRow.top(); !image.isNull() && y <= firstRow.bottom(); ++y)
            for (int x = firstRow.left(); x <= firstRow.right(); ++x)
                if (qGray(image.pixel(x, y)) < 200) ++n;
        return n > 50;
    };
    auto waitFor = [](const std::function<bool()>& done) {
        for (const auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;)
            if (done()) return true;
        return false;
    };
    const std::string editorName = "Редактирование события";
    auto gone = [&](const std::string& name) {
        return waitFor([&] { return X("xdotool search --onlyvisible --name '^" + name + "$'").empty(); });
    };
    // «Блок сопряжения», then its «Таблица событий» page, which shows the device's rows.
    X("xdotool mousemove --window " + main + " 165 12 click 1");
    ASSERT_TRUE(waitFor([&] {
        X("xdotool mousemove --window " + main + " 200 88 click 1");
        return rowShown("x11-events-page");
    })) << "the events page did not show the device's rows";

    // The press and release of each click as separate requests: the editor opens on the second
    // press, before its release.
    auto doubleClick = [&](int x, int y) {
        X("xdotool mousemove --window " + main + " " + std::to_string(x) + " " + std::to_string(y) +
          " click 1 mousedown 1");
        const std::string editor = FindWindow(editorName, 10s);
        X("xdotool mouseup 1");
        return editor;
    };
    auto saveOnce = [&](const std::string& editor, const char* shot) {
        Capture(editor, shot);
        X("xdotool mousemove --window " + editor + " 800 20 click 1");
    };

    std::string editor = doubleClick(400, 149);
    ASSERT_FALSE(editor.empty()) << "a double click on a row opens no editor";
    saveOnce(editor, "x11-event-editor-row");
    if (!gone(editorName)) {
        ADD_FAILURE() << "the first click on «Сохранить» left the editor open";
        X("xdotool mousemove --window " + editor + " 800 20 click 1");
        ASSERT_TRUE(gone(editorName));
    }

    // «×» empties the table once its question is answered.
    X("xdotool mousemove --window " + main + " 731 247 click 1");
    const std::string question = FindWindow("Удаление событий", 10s);
    ASSERT_FALSE(question.empty()) << "no question before the events are cleared";
    CloseBox(question, "Удаление событий");
    ASSERT_TRUE(waitFor([&] { return !rowShown("x11-events-cleared"); })) << "the table was not emptied";

    editor = doubleClick(400, 200);
    ASSERT_FALSE(editor.empty()) << "a double click on the empty grid opens no editor";
    saveOnce(editor, "x11-event-editor-empty");
    EXPECT_TRUE(gone(editorName)) << "the first click on «Сохранить» left the editor open";
    EXPECT_TRUE(waitFor([&] { return rowShown("x11-events-saved"); }))
        << "the saved event is not the first row";
}

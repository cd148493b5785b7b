#include "client/app/tests/TrayDesktop.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_eventually.h"

#include <regex>
#include <sstream>

namespace clienttest {

namespace {

// The part of the screen a screenshot keeps: the bottom-right corner.
constexpr int kShotWidth = 260;
constexpr int kShotHeight = 180;

bool Installed(const std::string& program) {
    return vxtest::FindProgram(program) != program;
}

} // namespace

TrayDesktop::TrayDesktop() {
    for (const char* program : {"Xvfb", "trayer", "xwininfo", "xdotool"}) {
        if (!Installed(program)) {
            m_missing = std::string(program) + " is not installed (scripts/setup installs it)";
            return;
        }
    }
    // The server picks a free display and writes its number once it takes
    // connections. Without -noreset it starts afresh whenever its last
    // client leaves (each look of xwininfo before the tray is up), and a
    // client that comes meanwhile is refused.
    m_server = std::make_unique<vxtest::ChildProcess>(
        std::vector<std::string>{vxtest::FindProgram("Xvfb"), "-displayfd", "1", "-screen", "0", "800x600x24",
                                 "-nolisten", "tcp", "-noreset"});
    const std::string number = m_server->ReadLine();
    if (number.empty()) {
        m_problem = "Xvfb did not start: " + m_server->ErrorOutput();
        return;
    }
    m_display = ":" + number;
    StartTray();
}

TrayDesktop::~TrayDesktop() {
    StopTray();
    if (m_server)
        m_server->Stop();
}

vxtest::ChildEnvironment TrayDesktop::Environment() const {
    // In the sanitizer tree: the X keyboard library hands strndup a length
    // beyond its text (a strict string check stops it), and the desktop's
    // libraries keep memory to the end (desktop_leaks.supp, which wants whole
    // stacks).
    return vxtest::ChildEnvironment{{"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"},
                                    {"DISPLAY=" + m_display,
                                     "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0",
                                     std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") +
                                         VX_CLIENT_TESTS_DIR + "/desktop_leaks.supp"}};
}

void TrayDesktop::StopTray() {
    if (m_tray)
        m_tray->Stop();
    m_tray.reset();
}

bool TrayDesktop::StartTray() {
    m_tray = std::make_unique<vxtest::ChildProcess>(
        std::vector<std::string>{vxtest::FindProgram("trayer"), "--edge", "bottom", "--align", "right",
                                 "--widthtype", "pixel", "--width", "120", "--heighttype", "pixel",
                                 "--height", "24"},
        Environment());
    // Its panel is up once the X server lists it.
    bool up = false;
    vxtest::Eventually([&] {
        up = Run({"xwininfo", "-root", "-tree"}).find("\"panel\"") != std::string::npos;
        return up || m_tray->Ended();
    });
    if (!up)
        m_problem = "trayer did not start: " + m_tray->ErrorOutput();
    return up;
}

std::string TrayDesktop::Run(std::vector<std::string> command) const {
    command[0] = vxtest::FindProgram(command[0]);
    return vxtest::RunProgram(std::move(command), Environment()).out;
}

std::optional<QRect> TrayDesktop::WindowNamed(const std::string& name, bool inTray) const {
    // A line of the tree: 0x400006 "VxClient": ("velorix" "VxClient")  22x22+0+0  +777+577
    const std::regex line("^( *)0x[0-9a-f]+ \"([^\"]*)\":.*  ([0-9]+)x([0-9]+)[+-][0-9-]+[+-][0-9-]+  "
                          "\\+(-?[0-9]+)\\+(-?[0-9]+)$");
    std::istringstream tree(Run({"xwininfo", "-root", "-tree"}));
    size_t panelIndent = std::string::npos;
    for (std::string text; std::getline(tree, text);) {
        std::smatch match;
        if (!std::regex_match(text, match, line))
            continue;
        const size_t indent = match[1].length();
        if (match[2] == "panel")
            panelIndent = indent;
        else if (panelIndent != std::string::npos && indent <= panelIndent)
            panelIndent = std::string::npos; // left the panel's children
        if (match[2] != name || (inTray && panelIndent == std::string::npos))
            continue;
        return QRect(std::stoi(match[5]), std::stoi(match[6]), std::stoi(match[3]), std::stoi(match[4]));
    }
    return std::nullopt;
}

void TrayDesktop::Click(int x, int y, int button) const {
    Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

void TrayDesktop::Key(const std::string& key) const {
    Run({"xdotool", "key", key});
}

QImage TrayDesktop::Screenshot(const std::filesystem::path& folder, const std::string& name) const {
    const std::string path = vxtest::NewStatePath("screen").string() + ".png";
    vxtest::RunProgram({vxtest::BinDir() + "/vxshot", "--screen", path}, Environment());
    const QImage screen(QString::fromStdString(path));
    // People look at the corner with the tray and the menu.
    std::filesystem::create_directories(folder);
    screen
        .copy(QRect(Screen().bottomRight() - QPoint(kShotWidth - 1, kShotHeight - 1),
                    QSize(kShotWidth, kShotHeight)))
        .save(QString::fromStdString((folder / (name + ".png")).string()));
    return screen;
}

int CountPixels(const QImage& image, const QRect& area, bool (*colour)(QRgb)) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && colour(image.pixel(x, y)))
                ++count;
    return count;
}

} // namespace clienttest

// A process that uses the credential object as a login worker does: created
// through COM from the registered VxPanel (printing "ready", or "failed <hr>"
// and exit 1), then driven by the commands of its arguments, in order, each
// answered by one line of output:
//
//   start                AuthStart                       -> "started"
//   show=<hr>            ShowDialog(hr), hr in hex       -> "shown <result in hex>"
//   credentials          GetUserName, GetPassword        -> "credentials <user> <password in hex>"
//   end                  AuthEnd                         -> "ended"
//   login=<user>:<hex>   a worker's whole login: AuthStart, then ShowDialog and
//                        a check of the credentials against the user and the
//                        scrambled password in hex (a refusal, 0x86010003,
//                        when they differ), until they pass, the prompt is
//                        cancelled or fails, or 5 attempts; then AuthEnd
//                                                        -> "login <hr in hex> <attempts>"
//
// Then it prints "done" and holds its objects until its input closes.
//
// With "gui=<user>:<password>" first it is a Qt program (offscreen): the
// commands run on a worker thread, and the GUI thread answers the first
// credential prompt through its form: it prints "dialog" when the form is
// shown, waits until its input closes, then types the user and the password
// into the form and presses OK, as a person would.
#include "panel/VxPanelLib.h"
#include "panel/auth/AuthDialogForm.h"

#include <platform/qt/Resources.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr HRESULT kLoggedIn = VX_HR(0x06010001);
constexpr HRESULT kRefused = VX_HR(0x86010003);
constexpr int kMostAttempts = 5;
constexpr HRESULT kCancelled = 2; // the prompt's Cancel

std::string Hex(const char* text) {
    std::string hex;
    char digits[3];
    for (const char* p = text; *p; ++p) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(*p));
        hex += digits;
    }
    return hex;
}

// Waits until the input ends (its writer closes it).
void WaitForInputEnd() {
    static std::once_flag once;
    std::call_once(once, [] {
        char byte;
        while (std::cin.get(byte)) {
        }
    });
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string HexResult(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hr));
    return text;
}

// The worker's login loop; a cancelled prompt ends it with E_FAIL.
void Login(IAuthUI* auth, const std::string& user, const std::string& passwordHex) {
    auth->AuthStart();
    HRESULT hr = S_OK;
    int attempts = 0;
    while (attempts < kMostAttempts) {
        const HRESULT shown = auth->ShowDialog(hr);
        if (shown == kCancelled || FAILED(shown)) {
            hr = shown == kCancelled ? E_FAIL : shown;
            break;
        }
        ++attempts;
        const bool passes = user == auth->GetUserName() && passwordHex == Hex(auth->GetPassword());
        hr = passes ? kLoggedIn : kRefused;
        if (passes)
            break;
    }
    auth->AuthEnd();
    Say("login " + HexResult(hr) + " " + std::to_string(attempts));
}

int RunCommands(int argc, char** argv) {
    IUnknown* unknown = nullptr;
    IAuthUI* auth = nullptr;
    HRESULT hr =
        CoCreateInstance(CLSID_AuthUI, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (SUCCEEDED(hr))
        hr = OleRun(unknown);
    if (SUCCEEDED(hr))
        hr = unknown->QueryInterface(IID_IAuthUI, reinterpret_cast<void**>(&auth));
    if (unknown)
        unknown->Release();
    if (FAILED(hr)) {
        Say("failed " + HexResult(hr));
        return 1;
    }
    Say("ready");

    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        const size_t equals = command.find('=');
        const std::string name = command.substr(0, equals);
        const std::string argument = equals == std::string::npos ? "" : command.substr(equals + 1);
        if (name == "start") {
            auth->AuthStart();
            Say("started");
        } else if (name == "show") {
            const auto reason = static_cast<HRESULT>(std::stoul(argument, nullptr, 16));
            Say("shown " + HexResult(auth->ShowDialog(reason)));
        } else if (name == "credentials") {
            const std::string user = auth->GetUserName();
            Say("credentials " + user + " " + Hex(auth->GetPassword()));
        } else if (name == "end") {
            auth->AuthEnd();
            Say("ended");
        } else if (name == "login") {
            const size_t colon = argument.find(':');
            Login(auth, argument.substr(0, colon),
                  colon == std::string::npos ? "" : argument.substr(colon + 1));
        } else {
            Say("unknown " + command);
        }
    }
    Say("done");
    WaitForInputEnd();
    auth->Release();
    return 0;
}

// The GUI of "gui=<user>:<password>": answers the first prompt form shown.
int RunWithGui(const std::string& answer, int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    platform::qt::EnsureGuiApplication();
    const size_t colon = answer.find(':');
    const QString user = QString::fromStdString(answer.substr(0, colon));
    const QString password =
        QString::fromStdString(colon == std::string::npos ? "" : answer.substr(colon + 1));

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* form = QApplication::activeModalWidget();
        if (!form || !form->isVisible())
            return;
        watch.stop();
        Say("dialog");
        WaitForInputEnd();
        using platform::qt::FindControl;
        auto* userField = FindControl<QLineEdit>(form, IDC_AUTH_USER);
        auto* passwordField = FindControl<QLineEdit>(form, IDC_AUTH_PASSWORD);
        if (!userField || !passwordField) {
            Say("no credential form");
            return;
        }
        userField->clear();
        QTest::keyClicks(userField, user);
        QTest::keyClicks(passwordField, password);
        QTest::mouseClick(FindControl<QPushButton>(form, IDOK), Qt::LeftButton);
    });
    watch.start(10);

    int status = 0;
    std::thread worker([&] {
        status = RunCommands(argc - 1, argv + 1);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first.rfind("gui=", 0) == 0)
        return RunWithGui(first.substr(4), argc, argv);
    return RunCommands(argc, argv);
}

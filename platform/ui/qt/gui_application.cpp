#include "qt_providers.h"

#include <platform/qt/GuiApplication.h>
#include <platform/windows.h>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace platform::qt {

namespace {

// Takes every message the GUI thread's queue holds; called whenever the
// queue's descriptor turns readable, also from inside a nested modal loop.
void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            QCoreApplication::exit(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void InstallPumpOnGuiThread() {
    static QSocketNotifier* notifier = nullptr;
    if (notifier)
        return;
    const int fd = GetMessageQueueFd();
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { PumpMessages(); });
    // What was posted before the notifier existed.
    QMetaObject::invokeMethod(qApp, &PumpMessages, Qt::QueuedConnection);
}

// Whether a thread of this process still carries the name Qt gives the
// threads of a thread pool.
bool PooledThreadsRemain() {
    // Threads come and go while the list is read: a failed step ends the look.
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error)) {
        std::string name;
        std::getline(std::ifstream(task->path() / "comm"), name);
        if (name == "Thread (pooled)")
            return true;
    }
    return false;
}

} // namespace

void WaitForPooledThreadsToLeave() {
    using namespace std::chrono_literals;
    const auto giveUp = std::chrono::steady_clock::now() + 2s;
    while (PooledThreadsRemain() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
}

bool IsGuiThread() {
    return qApp && QThread::currentThread() == qApp->thread();
}

QApplication* EnsureGuiApplication() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!QCoreApplication::instance()) {
            if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
                setenv("QT_QPA_PLATFORM", "offscreen", 0);
            // Never destroyed: modules and threads may use it until the end.
            static int argc = 1;
            static char name[] = "velorix";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        InstallProviders();
        // The desktop session's end reaches the process's windows as the
        // end of the user's logon.
        QObject::connect(qApp, &QGuiApplication::commitDataRequest,
                         [](QSessionManager&) { DeliverEndSession(); });
    });
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app) {
        if (IsGuiThread())
            InstallPumpOnGuiThread();
        else
            QMetaObject::invokeMethod(app, &InstallPumpOnGuiThread, Qt::QueuedConnection);
    }
    return app;
}

} // namespace platform::qt

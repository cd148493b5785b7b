// The GUI's notification icons: one QSystemTrayIcon per icon, on the GUI
// thread. A mouse action on it is posted to the icon's window as its
// callback message. The tray is looked at every second: when it goes away
// its icons are dropped (the shell forgets them, as the desktop's own tray
// does when it restarts), and when it comes (back) the windows of the
// process are told with "TaskbarCreated", so their owners add their icons
// again.
#include "qt_providers.h"

#include <platform/qt/Resources.h>
#include <platform/shellapi.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace platform::qt {

namespace {

constexpr int kTrayWatchPeriod = 1000;

// The mouse messages the desktop's tray reports for an activation.
std::vector<UINT> MouseMessages(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return {WM_LBUTTONDOWN, WM_LBUTTONUP};
    case QSystemTrayIcon::DoubleClick:
        return {WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case QSystemTrayIcon::Context:
        return {WM_RBUTTONDOWN, WM_RBUTTONUP};
    case QSystemTrayIcon::MiddleClick:
        return {WM_MBUTTONDOWN, WM_MBUTTONUP};
    default:
        return {};
    }
}

QSystemTrayIcon::MessageIcon BalloonIcon(DWORD flags) {
    switch (flags & 3) {
    case NIIF_INFO:
        return QSystemTrayIcon::Information;
    case NIIF_WARNING:
        return QSystemTrayIcon::Warning;
    case NIIF_ERROR:
        return QSystemTrayIcon::Critical;
    default:
        return QSystemTrayIcon::NoIcon;
    }
}

// Runs work on the GUI thread and waits for it there.
void OnGuiThread(const std::function<void()>& work) {
    if (IsGuiThread())
        work();
    else
        QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

class TrayProvider : public IVxNotifyIconProvider {
public:
    TrayProvider() {
        m_watch.setInterval(kTrayWatchPeriod);
        QObject::connect(&m_watch, &QTimer::timeout, [this] { Watch(); });
        m_watch.moveToThread(qApp->thread());
    }

    bool ShowIcon(const VXNOTIFYICON& icon) override {
        bool shown = false;
        OnGuiThread([&] { shown = Show(icon); });
        return shown;
    }

    void RemoveIcon(HWND hWnd, UINT uID) override {
        OnGuiThread([&] { m_icons.erase({hWnd, uID}); });
    }

private:
    bool Show(const VXNOTIFYICON& icon) {
        // The tray is watched from the first icon on: a process that shows
        // none never asks the desktop about it.
        if (!m_watch.isActive()) {
            m_available = QSystemTrayIcon::isSystemTrayAvailable();
            m_watch.start();
        }
        if (!m_available)
            return false;
        std::unique_ptr<QSystemTrayIcon>& shown = m_icons[{icon.hWnd, icon.uID}];
        if (!shown)
            shown = std::make_unique<QSystemTrayIcon>();
        shown->disconnect();
        if (icon.uCallbackMessage)
            QObject::connect(shown.get(), &QSystemTrayIcon::activated,
                             [hWnd = icon.hWnd, uID = icon.uID,
                              message = icon.uCallbackMessage](QSystemTrayIcon::ActivationReason reason) {
                                 for (const UINT mouse : MouseMessages(reason))
                                     PostMessageA(hWnd, message, uID, static_cast<LPARAM>(mouse));
                             });
        shown->setIcon(IconOfHandle(icon.hIcon));
        shown->setToolTip(Utf8(icon.sTip));
        shown->show();
        if (icon.bBalloon)
            shown->showMessage(Utf8(icon.sInfoTitle), Utf8(icon.sInfo), BalloonIcon(icon.dwInfoFlags),
                               static_cast<int>(icon.uTimeout));
        return true;
    }

    void Watch() {
        const bool available = QSystemTrayIcon::isSystemTrayAvailable();
        if (available == m_available)
            return;
        m_available = available;
        if (available) {
            VxNotifyTrayCreated();
        } else {
            m_icons.clear();
            VxNotifyTrayLost();
        }
    }

    std::map<std::pair<HWND, UINT>, std::unique_ptr<QSystemTrayIcon>> m_icons;
    QTimer m_watch;
    bool m_available = false;
};

} // namespace

void InstallTrayProvider() {
    VxSetNotifyIconProvider(std::make_shared<TrayProvider>());
}

} // namespace platform::qt

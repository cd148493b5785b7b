#pragma once

// Waiting in a widget test: the GUI thread keeps running its event loop
// (so that dialogs open and the platform queue is pumped) until a condition
// holds, for a generous bound; and acting on a modal dialog from inside its
// own event loop once it is shown.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace qttest {

inline constexpr int kPatienceMs = 30000;

inline bool SpinUntil(const std::function<bool()>& condition, int boundMs = kPatienceMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Runs act once on the next modal dialog shown, from inside its own loop.
class OnModal {
public:
    explicit OnModal(std::function<void(QWidget*)> act) : m_act(std::move(act)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
                m_timer.stop();
                m_act(modal);
            }
        });
        m_timer.start(10);
    }

private:
    std::function<void(QWidget*)> m_act;
    QTimer m_timer;
};

} // namespace qttest

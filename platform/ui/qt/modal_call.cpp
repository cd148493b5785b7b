// RunModal: a dialog for another thread, run on the GUI thread, waited for
// with the platform's waits so that the caller's cancel event and its
// termination end the wait at once.
#include <platform/kernel.h>
#include <platform/qt/GuiApplication.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>

#include <memory>
#include <mutex>
#include <thread>

namespace platform::qt {

namespace {

class Call : public ModalCall {
public:
    Call() : m_done(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Call() {
        if (m_done)
            CloseHandle(m_done);
    }

    void Track(QDialog* dialog) override {
        std::lock_guard lock(m_mutex);
        m_dialog = dialog;
        if (m_abandoned) // cancelled before the dialog existed
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    }

    // On the GUI thread.
    void Run(const std::function<INT_PTR(ModalCall&)>& show) {
        {
            std::lock_guard lock(m_mutex);
            if (m_abandoned)
                return;
        }
        const INT_PTR result = show(*this);
        std::lock_guard lock(m_mutex);
        m_result = result;
        m_dialog = nullptr;
        SetEvent(m_done);
    }

    // From any thread: the caller gives up; the dialog, if any, is closed.
    void Abandon() {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        if (m_dialog)
            QMetaObject::invokeMethod(m_dialog, &QDialog::reject, Qt::QueuedConnection);
    }

    bool Abandoned() {
        std::lock_guard lock(m_mutex);
        return m_abandoned;
    }
    INT_PTR Result() {
        std::lock_guard lock(m_mutex);
        return m_result;
    }
    HANDLE Done() const { return m_done; }

private:
    std::mutex m_mutex;
    HANDLE m_done;
    QPointer<QDialog> m_dialog;
    bool m_abandoned = false;
    INT_PTR m_result = 0;
};

// On the GUI thread, a thread of its own waits for the cancel event and
// closes the dialog that runs meanwhile.
class CancelWatch {
public:
    CancelWatch(HANDLE hCancel, const std::shared_ptr<Call>& call)
        : m_stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        if (!hCancel || !m_stop)
            return;
        m_thread = std::thread([this, hCancel, call] {
            const HANDLE handles[] = {hCancel, m_stop};
            if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0)
                call->Abandon();
        });
    }
    ~CancelWatch() {
        if (m_stop)
            SetEvent(m_stop);
        if (m_thread.joinable())
            m_thread.join();
        if (m_stop)
            CloseHandle(m_stop);
    }

private:
    HANDLE m_stop;
    std::thread m_thread;
};

} // namespace

INT_PTR RunModal(std::function<INT_PTR(ModalCall&)> show, INT_PTR cancelled, HANDLE hCancel) {
    auto call = std::make_shared<Call>();
    if (!qApp || !call->Done())
        return cancelled;
    if (IsGuiThread()) {
        CancelWatch watch(hCancel, call);
        call->Run(show);
        return call->Abandoned() ? cancelled : call->Result();
    }
    QMetaObject::invokeMethod(
        qApp, [call, show = std::move(show)] { call->Run(show); }, Qt::QueuedConnection);
    const HANDLE handles[] = {call->Done(), hCancel};
    if (WaitForMultipleObjects(hCancel ? 2 : 1, handles, FALSE, INFINITE) == WAIT_OBJECT_0)
        return call->Result();
    call->Abandon();
    return cancelled;
}

} // namespace platform::qt

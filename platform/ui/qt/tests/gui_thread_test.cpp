// The GUI thread of a Qt program: it pumps the platform's message queue from
// Qt's event loop (also inside a modal dialog's loop), and the prompts that
// worker threads ask for run on it while the worker waits; a worker's stop
// ends its prompt at once, whether or not the GUI thread is free.
#include "platform/ui/qt/tests/qt_test_support.h"

#include <platform/kernel.h>
#include <platform/qt/PromptForm.h>
#include <platform/qt/Resources.h>
#include <platform/windows.h>

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace platform::qt;

constexpr UINT kTestDialog = 9001;
constexpr int kUserField = 10;

// A small prompt form: one user field, OK and Cancel.
class TestForm : public PromptForm {
public:
    explicit TestForm(const VXPROMPT& prompt) {
        builtOn = QThread::currentThread();
        auto* user = new QLineEdit(Utf8(prompt.sUser), this);
        SetControlId(user, kUserField);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        SetControlId(buttons->button(QDialogButtonBox::Ok), IDOK);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(user);
        layout->addWidget(buttons);
    }
    void Take(VXPROMPT& prompt) const override {
        prompt.sUser = Utf8(FindControl<QLineEdit>(this, kUserField)->text());
    }
    static inline std::atomic<QThread*> builtOn{nullptr};
};

// A worker thread that asks for one prompt, with its own cancel event.
class PromptingWorker {
public:
    explicit PromptingWorker(UINT dialog = kTestDialog)
        : m_cancel(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_done(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        m_thread = std::thread([this, dialog] {
            SetThreadPromptCancelEvent(m_cancel);
            VXPROMPT prompt;
            prompt.nDialogId = dialog;
            prompt.sUser = "alice";
            result = VxPromptForCredentials(&prompt);
            error = GetLastError();
            user = prompt.sUser;
            SetEvent(m_done);
        });
    }
    ~PromptingWorker() {
        SetEvent(m_cancel);
        m_thread.join();
        CloseHandle(m_cancel);
        CloseHandle(m_done);
    }
    void Stop() { SetEvent(m_cancel); }
    bool Done(DWORD bound = 0) { return WaitForSingleObject(m_done, bound) == WAIT_OBJECT_0; }

    INT_PTR result = 0;
    DWORD error = 0;
    std::string user;

private:
    HANDLE m_cancel;
    HANDLE m_done;
    std::thread m_thread;
};

class GuiThread : public testing::Test {
protected:
    void SetUp() override {
        RegisterPromptForm(kTestDialog,
                           [](const VXPROMPT& prompt) { return std::make_unique<TestForm>(prompt); });
    }
};

TEST_F(GuiThread, APromptFromAWorkerIsAnsweredOnTheGuiThread) {
    qttest::OnModal answer([](QWidget* form) {
        auto* user = FindControl<QLineEdit>(form, kUserField);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->text(), "alice") << "the form opens with the prompt's values";
        user->clear();
        QTest::keyClicks(user, "bob");
        QTest::mouseClick(FindControl<QPushButton>(form, IDOK), Qt::LeftButton);
    });
    PromptingWorker worker;
    ASSERT_TRUE(qttest::SpinUntil([&] { return worker.Done(); }));
    EXPECT_EQ(worker.result, IDOK);
    EXPECT_EQ(worker.user, "bob");
    EXPECT_EQ(TestForm::builtOn.load(), QThread::currentThread());
}

// The stop ends the worker's prompt while the GUI thread is busy elsewhere
// (not running its loop); the form closes when the GUI thread comes back.
TEST_F(GuiThread, AWorkersStopCancelsItsPromptAtOnce) {
    PromptingWorker worker;
    QPointer<QWidget> form;
    bool returnedWhileBusy = false;
    // Inside the form's own loop, so the GUI thread is held here meanwhile.
    qttest::OnModal stop([&](QWidget* modal) {
        form = modal;
        worker.Stop();
        returnedWhileBusy = worker.Done(qttest::kPatienceMs);
    });
    ASSERT_TRUE(qttest::SpinUntil([&] { return worker.Done() && (form.isNull() || !form->isVisible()); }));
    EXPECT_TRUE(returnedWhileBusy);
    EXPECT_EQ(worker.result, IDCANCEL);
    EXPECT_EQ(worker.user, "alice") << "a cancelled prompt hands back nothing";
}

TEST_F(GuiThread, ADialogWithoutAFormFails) {
    PromptingWorker worker(kTestDialog + 1);
    ASSERT_TRUE(qttest::SpinUntil([&] { return worker.Done(); }));
    EXPECT_EQ(worker.result, -1);
    EXPECT_EQ(worker.error, static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

// A prompt asked on the GUI thread itself runs there at once; another
// thread's signal of its cancel event still closes it.
TEST_F(GuiThread, APromptOnTheGuiThreadItselfIsCancelledByItsEvent) {
    HANDLE cancel = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetThreadPromptCancelEvent(cancel);
    qttest::OnModal stop([cancel](QWidget*) { std::thread([cancel] { SetEvent(cancel); }).detach(); });
    VXPROMPT prompt;
    prompt.nDialogId = kTestDialog;
    EXPECT_EQ(VxPromptForCredentials(&prompt), IDCANCEL);
    SetThreadPromptCancelEvent(nullptr);
    CloseHandle(cancel);
}

// The platform queue of the GUI thread, pumped by Qt: a message posted by
// another thread reaches its window, also while a nested modal loop runs,
// and WM_QUIT ends the event loop with its code.
TEST_F(GuiThread, TheEventLoopPumpsThePlatformQueue) {
    static std::vector<UINT> seen;
    static QEventLoop* nested = nullptr;
    WNDCLASSA windowClass{};
    windowClass.lpszClassName = "VxGuiThreadTest";
    windowClass.lpfnWndProc = [](HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg >= WM_APP) {
            seen.push_back(msg);
            if (msg == WM_APP + 1) { // a modal loop inside a message, as a dialog runs
                QEventLoop loop;
                nested = &loop;
                QTimer::singleShot(qttest::kPatienceMs, &loop, &QEventLoop::quit);
                loop.exec();
                nested = nullptr;
            }
            if (msg == WM_APP + 2 && nested)
                nested->quit();
            return 0;
        }
        return DefWindowProcA(hWnd, msg, wParam, lParam);
    };
    ASSERT_TRUE(RegisterClassA(&windowClass));
    HWND window =
        CreateWindowExA(0, "VxGuiThreadTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    std::thread([window] {
        PostMessageA(window, WM_APP + 1, 0, 0);
        PostMessageA(window, WM_APP + 2, 0, 0);
    }).join();
    ASSERT_TRUE(qttest::SpinUntil([] { return seen.size() == 2 && !nested; }));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));

    QEventLoop loop;
    QTimer::singleShot(0, [] { PostQuitMessage(7); });
    QTimer::singleShot(qttest::kPatienceMs, &loop, [&] { loop.exit(-1); });
    EXPECT_EQ(loop.exec(), 7);
    DestroyWindow(window);
}

} // namespace

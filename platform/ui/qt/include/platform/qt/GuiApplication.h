#pragma once

// The process's GUI: one QApplication whose thread (the GUI thread) draws
// every window and also pumps the platform's message queue of that thread,
// so a program is both a Qt program and an owner of message windows. The
// prompts, message boxes and file dialogs that any thread asks for run on
// the GUI thread while the asking thread waits.

#include <platform/types.h>

#include <functional>

class QApplication;
class QDialog;

#define VXQTAPI __attribute__((visibility("default")))

namespace platform::qt {

// Makes sure the process has its GUI: a QApplication (made on the calling
// thread when there is none; offscreen when no display is named), the
// platform queue of the GUI thread pumped from Qt's event loop, the GUI's
// providers installed, and the desktop session's end delivered to the
// process's windows (platform::DeliverEndSession). Idempotent; from another thread the
// pump is set up once the GUI thread runs its event loop.
VXQTAPI QApplication* EnsureGuiApplication();

// Whether the calling thread is the GUI thread (false without a QApplication).
VXQTAPI bool IsGuiThread();

// For a program that ends its QApplication and then the process: waits (up
// to two seconds) until Qt's pooled threads have left. They are detached, and
// the application's end waits for their work but not for their exit, so one
// may still be half gone when the process ends, which a leak check at exit
// takes for a lost allocation. The raster engine fills large areas on them.
VXQTAPI void WaitForPooledThreadsToLeave();

// A modal dialog run for another thread; Track names the dialog that a
// cancel closes.
class VXQTAPI ModalCall {
public:
    virtual void Track(QDialog* dialog) = 0;

protected:
    ~ModalCall() = default;
};

// Runs show on the GUI thread and waits for its result with the platform's
// waits. When hCancel is signalled first (or the waiting thread is
// terminated) the dialog show tracks is rejected and cancelled is returned at
// once, without waiting for the GUI thread. show must work only on what it
// owns or captured by value: it may still run after the caller has returned.
// On the GUI thread itself show runs at once, and hCancel still closes it.
VXQTAPI INT_PTR RunModal(std::function<INT_PTR(ModalCall&)> show, INT_PTR cancelled, HANDLE hCancel);

} // namespace platform::qt

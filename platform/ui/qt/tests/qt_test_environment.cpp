// The GUI of a widget test program: a QApplication on the main thread
// (offscreen), made before the first test and kept until the last, with the
// platform's GUI set up on it as a program sets it up.
#include <platform/qt/GuiApplication.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class QtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "qt_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        platform::qt::EnsureGuiApplication();
    }
    void TearDown() override {
        m_app.reset();
        platform::qt::WaitForPooledThreadsToLeave();
    }

private:
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

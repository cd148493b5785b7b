#pragma once

// A desktop for the tray tests: an X server of its own (Xvfb, 800 by 600)
// with a system tray (trayer, at the bottom right), the X tools that look at
// and act on it (xwininfo, xdotool) and screenshots (bin/vxshot --screen).
// Each is a real process of the test; a machine without them skips the
// tests with the reason, and one where they do not start fails them.

#include "tests/support/vxtest_child_process.h"

#include <QImage>
#include <QRect>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace clienttest {

class TrayDesktop {
public:
    TrayDesktop();
    ~TrayDesktop();
    TrayDesktop(const TrayDesktop&) = delete;
    TrayDesktop& operator=(const TrayDesktop&) = delete;

    // The program the machine lacks, with the reason to skip; empty when
    // it has them all.
    const std::string& Missing() const { return m_missing; }
    // Why the desktop did not start (a program failing, with its errors);
    // empty when it runs.
    const std::string& Problem() const { return m_problem; }
    // ":N", for the programs' DISPLAY.
    const std::string& Display() const { return m_display; }
    QRect Screen() const { return QRect(0, 0, 800, 600); }

    // What a program on this desktop runs with.
    vxtest::ChildEnvironment Environment() const;

    // The tray goes (its process ends) and comes (a new one): whether its
    // panel is up, else the tray's errors in Problem().
    void StopTray();
    bool StartTray();

    // Where a top-level window of the name is, as the X server has it
    // (absolute), or nothing. inTray: the window embedded in the tray
    // (an icon), else any.
    std::optional<QRect> WindowNamed(const std::string& name, bool inTray = false) const;

    // The mouse at (x, y), then a click of the button (1 left, 3 right);
    // a key by its X name ("Escape").
    void Click(int x, int y, int button) const;
    void Key(const std::string& key) const;

    // The screen now; its bottom-right corner, where the tray is, is kept as
    // <folder>/<name>.png.
    QImage Screenshot(const std::filesystem::path& folder, const std::string& name) const;

private:
    std::string Run(std::vector<std::string> command) const;

    std::string m_missing;
    std::string m_problem;
    std::string m_display;
    std::unique_ptr<vxtest::ChildProcess> m_server;
    std::unique_ptr<vxtest::ChildProcess> m_tray;
};

// The pixels of a part of an image whose colour passes the test.
int CountPixels(const QImage& image, const QRect& area, bool (*colour)(QRgb));

} // namespace clienttest

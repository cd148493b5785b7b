#pragma once

// CStatusSheet: the client program's information window, opened by the tray
// menu's About: a modeless, top-most sheet without a parent, its caption the
// application name, one page (About) without a tab, and only an OK button,
// which closes it. At most one exists: the program closes an open one
// before making a new one.

#include "client/app/AboutPage.h"

#include <platform/qt/PropertySheet.h>

#include <string>

class CStatusSheet : public platform::qt::PropertySheet {
public:
    // Deletes itself when it closes.
    CStatusSheet(const std::string& strAppName, const std::string& strVersion);

protected:
    // The page fills its fields as the sheet is shown; the sheet takes the
    // size they need.
    void showEvent(QShowEvent* event) override;

private:
    CAboutPage* m_pAbout;
};

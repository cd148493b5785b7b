/*
 * Assembles the sheet from one page, trims it to a lone OK button and sizes it to its contents
 * once the page has filled in.
 */
#include "client/app/StatusSheet.h"

#include <platform/qt/Resources.h>

#include <QPushButton>

namespace {

// The OK button's size, as the sheet's template has it.
constexpr int kOKWidth = 75;
constexpr int kOKHeight = 23;

} // namespace

CStatusSheet::CStatusSheet(const std::string& strAppName, const std::string& strVersion)
    : PropertySheet(platform::qt::Utf8(strAppName)), m_pAbout(new CAboutPage) {
    m_pAbout->SetProductName(strAppName);
    m_pAbout->SetVersion(strVersion);
    AddPage(m_pAbout);
    SetTabsVisible(false);
    Button(IDCANCEL)->hide();
    Button(platform::qt::ID_APPLY_NOW)->hide();
    Button(IDOK)->setFixedSize(kOKWidth, kOKHeight);
    setWindowIcon(platform::qt::ResourceIcon(AfxGetResourceHandle(), IDI_PROGRAM));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Closing deletes the sheet, so it must be made with new, and a pointer kept to it dangles
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
}

void CStatusSheet::showEvent(QShowEvent* event) {
    PropertySheet::showEvent(event);
    adjustSize();
}

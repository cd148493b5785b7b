#pragma once

// The status sheet's one page, "About" (dialog 226): the program's icon,
// the product name, the version, the provider line and the Windows version
// (controls 1045, 1044, 1046 and 1047, with their labels 1041 and 1042).

#include <platform/qt/PropertySheet.h>

#include <string>

class QLabel;

inline constexpr UINT IDD_ABOUT = 226;
inline constexpr int IDC_VERSION_LABEL = 1041;
inline constexpr int IDC_WINDOWS_LABEL = 1042;
inline constexpr int IDC_VERSION = 1044;
inline constexpr int IDC_PRODUCT = 1045;
inline constexpr int IDC_PROVIDED_BY = 1046;
inline constexpr int IDC_WINDOWS_VERSION = 1047;
inline constexpr UINT IDI_PROGRAM = 128;

class CAboutPage : public platform::qt::PropertyPage {
public:
    CAboutPage();

    // The version number, shown when the page is initialised.
    void SetVersion(const std::string& strVersion) { m_strVersion = strVersion; }
    // The product name (the application name), likewise.
    void SetProductName(const std::string& strName) { m_strProductName = strName; }

    // Fills the fields: product, version, provider and Windows version.
    void OnInitDialog() override;

private:
    std::string m_strVersion;
    std::string m_strProductName;
    QLabel* m_pProduct;
    QLabel* m_pVersion;
    QLabel* m_pProvidedBy;
    QLabel* m_pWindows;
};

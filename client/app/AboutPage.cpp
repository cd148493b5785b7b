/*
 * Builds the page in two stages. The constructor creates the labels and their grid, with the fixed
 * texts taken from the dialog resource and the value labels still empty. OnInitDialog then fills
 * the values from the strings kept by the setters and from two runtime helpers. The setters only
 * store, so they must be called before OnInitDialog to have an effect.
 */
#include "client/app/AboutPage.h"

#include "runtime/OSVersionText.h"
#include "runtime/ProviderText.h"

#include <platform/qt/Resources.h>

#include <QGridLayout>
#include <QLabel>

using namespace platform::qt;

namespace {

// The parent owns the label and deletes it. Without a text the label stays empty until
// OnInitDialog fills it.
QLabel* Field(QWidget* parent, int id, const QString& text = QString()) {
    auto* label = new QLabel(text, parent);
    SetControlId(label, id);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString Text(const CString& text) {
    return Utf8(std::string(text.GetString()));
}

} // namespace

// The base class needs the caption before the body runs, so the dialog's texts are loaded here
// once and again below for the labels.
CAboutPage::CAboutPage()
    : PropertyPage(Utf8(ResourceDialogTexts(AfxGetResourceHandle(), IDD_ABOUT).caption)),
      m_pProduct(Field(this, IDC_PRODUCT)), m_pVersion(Field(this, IDC_VERSION)),
      m_pProvidedBy(Field(this, IDC_PROVIDED_BY)), m_pWindows(Field(this, IDC_WINDOWS_VERSION)) {
    const platform::DialogTexts texts = ResourceDialogTexts(AfxGetResourceHandle(), IDD_ABOUT);
    auto* icon = new QLabel(this);
    icon->setPixmap(ResourceIcon(AfxGetResourceHandle(), IDI_PROGRAM).pixmap(48, 48));
    QFont bold = m_pProduct->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_pProduct->setFont(bold);

    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(12);
    layout->setColumnStretch(2, 1);
    // The icon spans the four text rows. Column 2 and the empty row 4 take the spare space, which
    // keeps the fields together at the top left.
    layout->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    layout->addWidget(m_pProduct, 0, 1, 1, 2);
    layout->addWidget(Field(this, IDC_VERSION_LABEL, Utf8(texts.Text(IDC_VERSION_LABEL))), 1, 1);
    layout->addWidget(m_pVersion, 1, 2);
    layout->addWidget(m_pProvidedBy, 2, 1, 1, 2);
    layout->addWidget(Field(this, IDC_WINDOWS_LABEL, Utf8(texts.Text(IDC_WINDOWS_LABEL))), 3, 1,
                      Qt::AlignTop);
    layout->addWidget(m_pWindows, 3, 2);
    layout->setRowStretch(4, 1);
}

void CAboutPage::OnInitDialog() {
    CString strProvidedBy;
    CProviderText().GetProvidedByText(strProvidedBy);
    CString strWindows;
    COSVersionText().GetText(strWindows);
    m_pProduct->setText(Utf8(m_strProductName));
    m_pVersion->setText(Utf8(m_strVersion));
    m_pProvidedBy->setText(Text(strProvidedBy));
    m_pWindows->setText(Text(strWindows));
}

#include <platform/qt/Resources.h>

#include <QBuffer>
#include <QImageReader>

#include <string>

namespace platform::qt {

QString ResourceString(HINSTANCE hModule, UINT id) {
    std::string buffer(256, '\0');
    for (;;) {
        const int length = LoadStringA(hModule, id, buffer.data(), static_cast<int>(buffer.size()));
        // A text that filled the buffer may have been cut: look again, wider.
        if (length + 4 < static_cast<int>(buffer.size()))
            return QString::fromUtf8(buffer.data(), length);
        buffer.resize(buffer.size() * 4);
    }
}

DialogTexts ResourceDialogTexts(HINSTANCE hModule, UINT nDialogId) {
    std::optional<DialogTexts> texts = LoadDialogTexts(hModule, nDialogId);
    return texts ? std::move(*texts) : DialogTexts{};
}

QPixmap PixmapOfHandle(const void* handle, QSize size) {
    const std::optional<std::string_view> image = ImageOfHandle(handle);
    if (!image)
        return {};
    QByteArray bytes(image->data(), static_cast<qsizetype>(image->size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // An SVG is drawn at the size asked for; a PNG is scaled.
    if (size.isValid())
        reader.setScaledSize(size);
    return QPixmap::fromImage(reader.read());
}

QIcon ResourceIcon(HINSTANCE hModule, UINT id) {
    const HICON handle = LoadIconA(hModule, MAKEINTRESOURCEA(id));
    const QPixmap natural = PixmapOfHandle(handle);
    if (natural.isNull())
        return {};
    QIcon icon(natural);
    // The sizes a tray, a title bar and a dialog ask for, drawn from the source.
    for (const int side : {16, 24, 32, 48})
        if (side != natural.width())
            icon.addPixmap(PixmapOfHandle(handle, QSize(side, side)));
    return icon;
}

QPixmap ResourceBitmap(HINSTANCE hModule, UINT id) {
    return PixmapOfHandle(LoadBitmapA(hModule, MAKEINTRESOURCEA(id)));
}

QMenu* BuildMenu(const std::vector<MenuItemData>& items, QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const MenuItemData& item : items) {
        switch (item.kind) {
        case MenuItemData::Kind::Separator:
            menu->addSeparator();
            break;
        case MenuItemData::Kind::Popup: {
            QMenu* popup = BuildMenu(item.children, menu);
            popup->setTitle(Utf8(item.text));
            menu->addMenu(popup);
            break;
        }
        case MenuItemData::Kind::Item: {
            QAction* action = menu->addAction(Utf8(item.text));
            SetControlId(action, static_cast<int>(item.id));
            action->setEnabled(!item.grayed);
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
            break;
        }
        }
    }
    return menu;
}

} // namespace platform::qt

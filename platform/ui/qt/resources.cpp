#include <platform/qt/Resources.h>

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

QPixmap PixmapOfHandle(const void* handle) {
    QPixmap pixmap;
    if (const std::optional<std::string_view> image = ImageOfHandle(handle))
        pixmap.loadFromData(reinterpret_cast<const uchar*>(image->data()), static_cast<uint>(image->size()));
    return pixmap;
}

QIcon ResourceIcon(HINSTANCE hModule, UINT id) {
    const QPixmap pixmap = PixmapOfHandle(LoadIconA(hModule, MAKEINTRESOURCEA(id)));
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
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

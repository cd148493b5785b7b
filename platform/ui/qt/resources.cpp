/*
 * Turns a module's strings, pictures and menus into Qt objects. Icons and bitmaps are first loaded
 * as handles, and PixmapOfHandle decodes the image bytes behind the handle, so both share one
 * decoding path. Menus likewise meet in one form: a live menu handle is first copied into
 * MenuItemData, from which the other BuildMenu makes the actions and submenus.
 */
#include <platform/qt/Resources.h>

#include <QBuffer>
#include <QImageReader>

#include <string>

namespace platform::qt {

QString ResourceString(HINSTANCE hModule, UINT id) {
    std::string buffer(256, '\0');
    for (;;) {
        // With 256 bytes, a length of 251 is accepted and 252 is read again into 1024. The margin
        // leaves room for a cut made a few bytes early, since a UTF-8 character takes up to 4
        // bytes.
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
    // The reader works through the buffer on these bytes, so both must live until read returns.
    QByteArray bytes(image->data(), static_cast<qsizetype>(image->size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // An SVG is drawn at the size asked for; a PNG is scaled.
    if (size.isValid())
        reader.setScaledSize(size);
    // A picture that can't be decoded gives a null image and so a null pixmap, which IconOfHandle
    // turns into a null icon.
    return QPixmap::fromImage(reader.read());
}

QIcon ResourceIcon(HINSTANCE hModule, UINT id) {
    return IconOfHandle(LoadIconA(hModule, MAKEINTRESOURCEA(id)));
}

QIcon IconOfHandle(HICON handle) {
    const QPixmap natural = PixmapOfHandle(handle);
    if (natural.isNull())
        return {};
    // A picture 32 wide keeps its own pixmap and gains 16, 24 and 48.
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
            // The submenu's parent is this menu, so deleting the top menu frees the whole tree.
            // With a null parent the caller owns the top one.
            QMenu* popup = BuildMenu(item.children, menu);
            popup->setTitle(Utf8(item.text));
            menu->addMenu(popup);
            break;
        }
        case MenuItemData::Kind::Item: {
            QAction* action = menu->addAction(Utf8(item.text));
            // The name carries the command: id 40 becomes "40", which the menu provider turns back
            // into a number once the action is chosen.
            SetControlId(action, static_cast<int>(item.id));
            action->setEnabled(!item.grayed);
            // Only a checked item is made checkable, because an action shows its mark only then.
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
            break;
        }
        }
    }
    return menu;
}

namespace {

// A menu handle's items as a menu resource holds them.
std::vector<MenuItemData> ItemsOfMenu(HMENU hMenu) {
    // A count of zero or less leaves the list empty, and an item that can't be read is left out.
    std::vector<MenuItemData> items;
    const int count = GetMenuItemCount(hMenu);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        // The size includes the terminating zero, so at most 255 bytes of text fit. The structure
        // is set up afresh for each item because the call writes its results into it.
        info.cch = sizeof text;
        if (!GetMenuItemInfoA(hMenu, static_cast<UINT>(i), TRUE, &info))
            continue;
        MenuItemData item;
        item.text = text;
        if (info.fType & MFT_SEPARATOR) {
            item.kind = MenuItemData::Kind::Separator;
        } else if (info.hSubMenu) {
            item.kind = MenuItemData::Kind::Popup;
            item.children = ItemsOfMenu(info.hSubMenu);
        } else {
            item.id = info.wID;
            item.grayed = (info.fState & MFS_GRAYED) != 0;
            item.checked = (info.fState & MFS_CHECKED) != 0;
        }
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

QMenu* BuildMenu(HMENU hMenu, QWidget* parent) {
    return BuildMenu(ItemsOfMenu(hMenu), parent);
}

} // namespace platform::qt

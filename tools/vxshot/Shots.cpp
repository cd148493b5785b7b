/*
 * Builds the widgets that main.cpp shows, grabs and saves as pictures. Named shots come from a
 * table of build functions, while menu and picture specs are parsed here and read from the
 * resources of a loaded module. Client windows take a longer path: their picture module is loaded
 * and an exported function in it makes the widget. Each builder hands ownership to the caller, and
 * null means there is nothing to render.
 */
#include "tools/vxshot/Shots.h"

#include "panel/auth/AuthDialog.h"
#include "panel/auth/AuthDialogForm.h"

#include <platform/qt/MessageBox.h>
#include <platform/qt/Resources.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>

namespace {

std::unique_ptr<QWidget> CredentialPrompt() {
    VXPROMPT prompt;
    prompt.nDialogId = IDD_AUTHDIALOG;
    prompt.sPrompt = AuthPromptText("Velorix Torlesk Client").str();
    prompt.sUser = "alice@example.net";
    prompt.sPassword = "password";
    prompt.bSave = TRUE;
    return std::make_unique<CAuthDialogForm>(prompt);
}

std::unique_ptr<QWidget> MessageBoxSample() {
    VXMESSAGEBOX box;
    box.sCaption = "Velorix Torlesk Client";
    box.sText = "This is how the program asks a question.\nYes, No or Cancel?";
    box.uType = MB_YESNOCANCEL | MB_ICONQUESTION;
    return platform::qt::MakeMessageBox(box);
}

// The picture module of a resource folder, beside vxshot.
HMODULE PictureModule(const std::string& folder, std::string& error) {
    // The path starts from the program's own folder, not the working directory, so vxshot can be
    // run from elsewhere.
    const std::string file =
        QCoreApplication::applicationDirPath().toStdString() + "/../lib/vxshot_" + folder + "_pictures.so";
    HMODULE module = LoadLibraryA(file.c_str());
    if (!module)
        error = "no pictures of " + folder + " (" + file + ")";
    return module;
}

// A window of VxClient, made inside its picture module.
std::unique_ptr<QWidget> ClientWindow(const char* name) {
    std::string error;
    const HMODULE module = PictureModule("client", error);
    using Make = QWidget* (*)(const char*);
    // The export is extern "C", so its plain name finds it, and Make must match its signature. The
    // module stays loaded because the returned widget may run code from it. The unique_ptr takes
    // over the raw pointer, which is why the status sheet turns off delete-on-close: Render closes
    // the window before this owner deletes it.
    const auto make = module ? reinterpret_cast<Make>(GetProcAddress(module, "VxShotClientWindow")) : nullptr;
    return std::unique_ptr<QWidget>(make ? make(name) : nullptr);
}

} // namespace

const std::vector<Shot>& NamedShots() {
    // Built on the first call and kept, so the returned reference stays valid. The pictures
    // entries have no build function because main.cpp recognises their prefix and calls
    // PicturesShot instead.
    static const std::vector<Shot> shots = {
        {"credential-prompt", "VxPanel's dialog 1104, the credential prompt", &CredentialPrompt},
        {"message-box", "a message box with Yes, No and Cancel", &MessageBoxSample},
        {"tray-menu", "VxClient's tray menu, the bitmap menu", [] { return ClientWindow("tray-menu"); }},
        {"status-sheet", "VxClient's status sheet, its About page",
         [] { return ClientWindow("status-sheet"); }},
        {"pictures:client", "VxClient's icons and bitmaps", nullptr},
        {"pictures:panel", "VxPanel's icons and bitmaps", nullptr},
        {"pictures:toolbar", "VxToolbar's bitmaps", nullptr},
    };
    return shots;
}

std::unique_ptr<QWidget> MenuShot(const std::string& spec, std::string& error) {
    // Searching from the end lets the module path contain colons. The caller has already matched
    // the five-character prefix: "menu:lib/a.so:1020" has its last colon at 13, so the file is the
    // 8 characters from 5 and the id is 1020.
    const size_t colon = spec.rfind(':');
    const std::string file = spec.substr(5, colon - 5);
    const UINT id = static_cast<UINT>(std::strtoul(spec.substr(colon + 1).c_str(), nullptr, 10));
    HMODULE module = LoadLibraryA(file.c_str());
    if (!module) {
        error = "cannot load " + file;
        return nullptr;
    }
    const auto items = platform::LoadMenuItems(module, id);
    if (!items) {
        error = file + " has no menu " + std::to_string(id);
        return nullptr;
    }
    // A menu resource holds its popups; the first is what a program shows.
    const bool popup = items->size() == 1 && (*items)[0].kind == platform::MenuItemData::Kind::Popup;
    return std::unique_ptr<QWidget>(platform::qt::BuildMenu(popup ? (*items)[0].children : *items));
}

std::unique_ptr<QWidget> PicturesShot(const std::string& spec, std::string& error) {
    const std::string folder = spec.substr(9);
    HMODULE module = PictureModule(folder, error);
    if (!module)
        return nullptr;
    auto sheet = std::make_unique<QWidget>();
    sheet->setWindowTitle(QString::fromStdString("resources/" + folder));
    auto* grid = new QGridLayout(sheet.get());
    // The enumeration callback captures nothing, so its state travels through the LONG_PTR
    // argument. One count serves both passes, so bitmaps continue in the grid right after the
    // icons.
    struct Place {
        QGridLayout* grid;
        int count;
    } place{grid, 0};
    for (LPCSTR type : {RT_ICON, RT_BITMAP}) {
        EnumResourceNamesA(
            module, type,
            [](HMODULE hModule, LPCSTR lpType, LPSTR lpName, LONG_PTR lParam) -> BOOL {
                auto* at = reinterpret_cast<Place*>(lParam);
                // The name pointer carries a numeric resource id, not a string to read.
                const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpName));
                const QPixmap picture = lpType == RT_ICON
                                            ? platform::qt::ResourceIcon(hModule, id).pixmap(48, 48)
                                            : platform::qt::ResourceBitmap(hModule, id);
                auto* image = new QLabel;
                image->setPixmap(picture);
                image->setAlignment(Qt::AlignCenter);
                auto* name = new QLabel(QString("%1 %2").arg(lpType == RT_ICON ? "icon" : "bitmap").arg(id));
                name->setAlignment(Qt::AlignCenter);
                // Eight pictures to a line, each line taking two grid rows, image above and label
                // below. The tenth picture has count 9, so its image goes to row 2, column 1 and
                // its label to row 3.
                const int row = at->count / 8 * 2;
                const int column = at->count % 8;
                // Adding a label to the grid makes the sheet its parent, so the sheet frees it.
                at->grid->addWidget(image, row, column);
                at->grid->addWidget(name, row + 1, column);
                ++at->count;
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&place));
    }
    if (!place.count) {
        error = folder + " has no pictures";
        return nullptr;
    }
    return sheet;
}

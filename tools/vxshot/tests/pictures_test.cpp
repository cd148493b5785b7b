// Every picture of the resource folders decodes, at the size its users draw
// it: tray icons 16 pixels, the program's and the panel's icon 32, the menu
// strip 22 wide, the toolbar's buttons 22 by 22, the tree's six images of 16.
#include "tests/support/vxtest.h"

#include <platform/qt/Resources.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using Sizes = std::map<UINT, QSize>;

Sizes Pictures(HMODULE module, LPCSTR type) {
    Sizes sizes;
    EnumResourceNamesA(
        module, type,
        [](HMODULE hModule, LPCSTR lpType, LPSTR lpName, LONG_PTR lParam) -> BOOL {
            const auto id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpName));
            const void* handle = lpType == RT_ICON ? static_cast<const void*>(LoadIconA(hModule, lpName))
                                                   : static_cast<const void*>(LoadBitmapA(hModule, lpName));
            (*reinterpret_cast<Sizes*>(lParam))[id] = platform::qt::PixmapOfHandle(handle).size();
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&sizes));
    return sizes;
}

TEST(Pictures, EveryPictureDecodesAtItsSize) {
    Sizes trayIcons{{128, QSize(32, 32)}, {160, QSize(16, 16)}, {161, QSize(16, 16)},
                    {162, QSize(16, 16)}, {221, QSize(16, 16)}, {222, QSize(16, 16)}};
    for (UINT id = 129; id <= 146; ++id)
        trayIcons[id] = QSize(16, 16);
    for (UINT id = 245; id <= 252; ++id)
        trayIcons[id] = QSize(16, 16);
    struct Case {
        std::string folder;
        LPCSTR type;
        Sizes sizes;
    } cases[] = {
        {"client", RT_ICON, trayIcons},
        {"client", RT_BITMAP, {{223, QSize(22, 180)}}},
        {"toolbar", RT_BITMAP, {{206, QSize(22, 22)}, {207, QSize(22, 22)}, {208, QSize(22, 22)}}},
        {"panel", RT_ICON, {{203, QSize(32, 32)}}},
        {"panel", RT_BITMAP, {{131, QSize(6 * 16, 16)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        HMODULE module = LoadLibraryA((vxtest::LibDir() + "/vxshot_" + c.folder + "_pictures.so").c_str());
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(Pictures(module, c.type), c.sizes);
    }
}

// The image quality page's built-in picture: a JPEG file image of about
// 51 KB that decodes.
TEST(Pictures, TheSamplePictureIsAJpegImage) {
    HMODULE module = LoadLibraryA((vxtest::LibDir() + "/vxshot_panel_pictures.so").c_str());
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(500), "RGB_data");
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const uchar*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    EXPECT_GT(size, 40000u);
    EXPECT_LT(size, 65000u);
    QImage image;
    ASSERT_TRUE(image.loadFromData(bytes, static_cast<int>(size), "JPG"));
    EXPECT_EQ(image.size(), QSize(640, 480));
}

// An icon drawn from its SVG at a larger size is sharp at that size.
TEST(Pictures, IconsAreDrawnAtTheSizeAsked) {
    HMODULE module = LoadLibraryA((vxtest::LibDir() + "/vxshot_client_pictures.so").c_str());
    ASSERT_NE(module, nullptr);
    const QIcon idle = platform::qt::ResourceIcon(module, 162);
    EXPECT_TRUE(idle.availableSizes().contains(QSize(48, 48)));
    EXPECT_EQ(idle.pixmap(48, 48).size(), QSize(48, 48));
}

} // namespace

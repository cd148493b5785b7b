// vxshot as people run it: every named shot in both languages, each a PNG
// that reads back as a picture of a window; an unknown shot fails.
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(Vxshot, RendersEveryNamedShotInBothLanguages) {
    const std::string out = vxtest::StateRoot() + "/shots";
    vxtest::ChildProcess vxshot({vxtest::BinDir() + "/vxshot", "--out", out});
    ASSERT_EQ(vxshot.Wait(), 0) << vxshot.ErrorOutput();
    for (const char* name : {"credential-prompt", "message-box", "tray-menu", "status-sheet"}) {
        for (const char* lang : {"en", "ja"}) {
            const std::string path = out + "/" + name + "." + lang + ".png";
            const QImage image(QString::fromStdString(path));
            ASSERT_FALSE(image.isNull()) << path;
            EXPECT_GT(image.width(), 150) << path;
        }
    }
}

TEST(Vxshot, AnUnknownShotFails) {
    vxtest::ChildProcess vxshot(
        {vxtest::BinDir() + "/vxshot", "--out", vxtest::StateRoot(), "no-such-window"});
    EXPECT_EQ(vxshot.Wait(), 1);
    EXPECT_NE(vxshot.ErrorOutput().find("no shot named no-such-window"), std::string::npos);
}

} // namespace

// vxshot: renders the system's dialogs, message boxes and menus to PNG
// files, offscreen, in English and Japanese, for people to look at (no test
// compares its pixels). Each window is drawn with a plain caption bar, since
// offscreen windows have no frame of their own.
//
//   vxshot [--out <folder>] [--lang en|ja|both] [--list] [<shot>...]
//   vxshot --screen <file>
//
// A shot is a name of --list, menu:<module file>:<menu id>, or
// pictures:<resource folder>. Without shots every named shot is rendered.
// With --screen it grabs the screen of the display that DISPLAY names
// instead (the tray tests' screenshots). Files are <folder>/<shot>.<lang>.png, pictures <folder>/<shot>.png
// (':' and '/' written '_').
#include "tools/vxshot/Shots.h"

#include <platform/qt/GuiApplication.h>
#include <platform/resources.h>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kCaptionHeight = 26;

// The window's client area under a caption bar with its icon and title.
QImage Framed(QWidget& window) {
    const QImage client = window.grab().toImage();
    // Menus have no frame of their own.
    const bool menu = qobject_cast<QMenu*>(&window) || window.property("vxshot-frameless").toBool();
    const int caption = menu ? 0 : kCaptionHeight;
    QImage image(client.width() + 2, client.height() + caption + 2, QImage::Format_ARGB32);
    image.fill(QColor("#5b6b80"));
    QPainter painter(&image);
    if (!menu) {
        QLinearGradient bar(0, 0, 0, caption);
        bar.setColorAt(0, QColor("#2f5fa8"));
        bar.setColorAt(1, QColor("#1d4380"));
        painter.fillRect(1, 1, client.width(), caption, bar);
        int x = 8;
        if (!window.windowIcon().isNull()) {
            painter.drawPixmap(x, 1 + (caption - 16) / 2, window.windowIcon().pixmap(16, 16));
            x += 22;
        }
        QFont font = window.font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(x, 1, client.width() - x, caption), Qt::AlignVCenter | Qt::AlignLeft,
                         window.windowTitle());
    }
    painter.drawImage(1, 1 + caption, client);
    return image;
}

bool Render(QWidget& window, const QString& path) {
    if (auto* menu = qobject_cast<QMenu*>(&window))
        menu->popup(QPoint(0, 0));
    else
        window.show();
    QCoreApplication::processEvents();
    const bool saved = Framed(window).save(path);
    window.close();
    return saved;
}

int Usage() {
    std::fprintf(stderr, "usage: vxshot [--out <folder>] [--lang en|ja|both] [--list] [<shot>...]\n"
                         "       vxshot --screen <file>\n");
    return 2;
}

// The whole screen of the display that DISPLAY names, as it is now.
int GrabScreen(int argc, char** argv, const char* path) {
    QApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(path)) {
        std::fprintf(stderr, "vxshot: cannot grab the screen into %s\n", path);
        return 1;
    }
    std::printf("%s\n", path);
    return 0;
}

int Run(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "--screen"))
        return GrabScreen(argc, argv, argv[2]);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    platform::qt::EnsureGuiApplication();

    QString folder = ".";
    std::vector<std::pair<std::string, LANGID>> languages = {{"en", VX_LANGID_ENGLISH},
                                                             {"ja", VX_LANGID_JAPANESE}};
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            folder = argv[++i];
        } else if (arg == "--lang" && i + 1 < argc) {
            const std::string lang = argv[++i];
            if (lang != "both" && lang != "en" && lang != "ja")
                return Usage();
            if (lang != "both")
                std::erase_if(languages, [&](const auto& entry) { return entry.first != lang; });
        } else if (arg == "--list") {
            for (const Shot& shot : NamedShots())
                std::printf("%-20s %s\n", shot.name.c_str(), shot.description.c_str());
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            wanted.push_back(arg);
        }
    }
    if (wanted.empty())
        for (const Shot& shot : NamedShots())
            wanted.push_back(shot.name);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "vxshot: cannot make %s\n", qPrintable(folder));
        return 1;
    }

    int status = 0;
    for (const auto& [lang, language] : languages) {
        SetThreadUILanguage(language);
        for (const std::string& name : wanted) {
            // Pictures are the same in every language: drawn once.
            const bool pictures = name.rfind("pictures:", 0) == 0;
            if (pictures && lang != languages.front().first)
                continue;
            std::string error;
            std::unique_ptr<QWidget> window;
            if (name.rfind("menu:", 0) == 0) {
                window = MenuShot(name, error);
            } else if (pictures) {
                window = PicturesShot(name, error);
            } else {
                for (const Shot& shot : NamedShots())
                    if (shot.name == name && shot.build)
                        window = shot.build();
                if (!window)
                    error = "no shot named " + name + " (see --list)";
            }
            QString file = QString::fromStdString(name + (pictures ? "" : "." + lang) + ".png");
            file.replace(QRegularExpression("[/:]"), "_");
            const QString path = QDir(folder).filePath(file);
            if (!window || !Render(*window, path)) {
                std::fprintf(stderr, "vxshot: %s\n",
                             error.empty() ? ("cannot write " + path.toStdString()).c_str() : error.c_str());
                status = 1;
                continue;
            }
            std::printf("%s\n", qPrintable(path));
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    const int status = Run(argc, argv);
    platform::qt::WaitForPooledThreadsToLeave();
    return status;
}

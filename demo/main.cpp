// The demo host application: the main window on the standard host, with the CAD files named on the command line
// instead of the sample model. With --screenshot PATH it waits for the views to be set up and the files to be
// read, writes a PNG of the window to PATH, prints the path and exits (status 3 when a file could not be opened).
#include "demo_window.h"

#include <host/guard.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

constexpr int SCREENSHOT_TIMEOUT_MS = 60000;

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("morvela-demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Demo host of the Morvela widgets"));
    parser.addHelpOption();
    const QCommandLineOption screenshot_option(
        QStringLiteral("screenshot"), QStringLiteral("Write a PNG of the window to <path> once the views are up, then exit."),
        QStringLiteral("path"));
    parser.addOption(screenshot_option);
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("BREP (.brep, .brp), STEP (.step, .stp) or IGES (.iges, .igs) files to "
                                                "open instead of the sample model."),
                                 QStringLiteral("[FILE...]"));
    parser.process(app);
    const QString screenshot_path = parser.value(screenshot_option);
    const QStringList files = parser.positionalArguments();

    std::unique_ptr<morvela::demo::DemoWindow> window;
    try {
        window = std::make_unique<morvela::demo::DemoWindow>(nullptr, files);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "morvela-demo: cannot start: %s\n", failure.what());
        return 1;
    }
    window->show();

    // Whether the picture was taken; lives as long as the event loop that the connections below run in.
    bool shot = false;
    if (!screenshot_path.isEmpty()) {
        // The picture is taken once the views are up and every file has been read (and the view framed on them).
        const auto shoot = [&] {
            if (shot || !window->views_ready() || window->importing()) return;
            shot = true;
            QString error;
            bool written = false;
            const bool ran = morvela::guarded(morvela::demo::demo_log(), "screenshot", [&] {
                window->showcase();
                written = window->save_screenshot(screenshot_path, &error);
            });
            if (ran && written) {
                std::printf("%s\n", qUtf8Printable(screenshot_path));
                std::fflush(stdout);
                QApplication::exit(window->import_errors().isEmpty() ? 0 : 3);
            } else {
                std::fprintf(stderr, "morvela-demo: cannot write the screenshot %s: %s\n",
                             qUtf8Printable(screenshot_path),
                             qUtf8Printable(error.isEmpty() ? QStringLiteral("capture failed") : error));
                QApplication::exit(1);
            }
        };
        // A copy of shoot goes into each connection: this block ends before the event loop runs them.
        const auto try_shoot = [shoot] { morvela::demo::run_guarded("screenshot", shoot); };
        QObject::connect(window.get(), &morvela::demo::DemoWindow::views_became_ready, window.get(), try_shoot);
        QObject::connect(window.get(), &morvela::demo::DemoWindow::imports_finished, window.get(), try_shoot,
                         Qt::QueuedConnection);
        QTimer::singleShot(SCREENSHOT_TIMEOUT_MS, &app, [] {
            morvela::demo::run_guarded("screenshot timeout", [] {
                std::fprintf(stderr, "morvela-demo: the views never became ready; no screenshot written\n");
                QApplication::exit(2);
            });
        });
    }
    const int code = QApplication::exec();
    window.reset();
    return code;
}

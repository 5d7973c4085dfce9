// Writes the whole screen of the X display in DISPLAY to a PNG file, the way a player sees it; or, with
// --watch, reads one rectangle of the screen again and again for a number of seconds and prints its mean
// brightness (0 black to 1 white) once per reading, so that a change that lasts a fraction of a second (a
// window fading out) shows.
//
// usage: x_screen_grab FILE.png
//        x_screen_grab --watch SECONDS X Y WIDTH HEIGHT

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

double MeanBrightness(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y)) / 255.0;
    }
    return image.isNull() ? 0 : sum / (image.width() * image.height());
}

int Watch(QScreen& screen, char** args) {
    const double seconds = std::atof(args[0]);
    const int x = std::atoi(args[1]), y = std::atoi(args[2]), width = std::atoi(args[3]), height = std::atoi(args[4]);
    QDeadlineTimer end(static_cast<qint64>(seconds * 1000));
    while (!end.hasExpired()) {
        std::printf("%.4f\n", MeanBrightness(screen.grabWindow(0, x, y, width, height).toImage()));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool watch = argc == 7 && std::string_view(argv[1]) == "--watch";
    if (argc != 2 && !watch) {
        std::fprintf(stderr, "usage: x_screen_grab FILE.png | x_screen_grab --watch SECONDS X Y WIDTH HEIGHT\n");
        return 64;
    }
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return 1;
    if (watch) return Watch(*screen, argv + 2);
    return screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}

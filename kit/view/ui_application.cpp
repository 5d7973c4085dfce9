#include "kit/view/ui_application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kit/model/skin.h"

namespace kit {
namespace {

QApplication* theApplication = nullptr;

// Qt's translation in use and its language; the application owns the translator.
std::string qtTranslationLanguage;
QPointer<QTranslator> qtTranslation;

// Qt's note that the session gives no runtime folder (it then makes one of its own), under a category of its
// own so that logging rules can turn it on again.
Q_LOGGING_CATEGORY(runtimeFolderNote, "launcher.qt.runtimefolder")

QtMessageHandler qtDefaultHandler = nullptr;

void FilterQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) &&
        !runtimeFolderNote().isWarningEnabled()) {
        return;
    }
    if (qtDefaultHandler != nullptr) qtDefaultHandler(type, context, message);
}

// Quiet by default: the web engine's context dump at its start (GL type, init parameters) and the runtime
// folder note. These rules rank below the user's own (QT_LOGGING_RULES, QT_LOGGING_CONF), which still win.
void QuietQtLogging() {
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.webenginecontext.info=false\n"
                       "launcher.qt.runtimefolder.warning=false"));
    qtDefaultHandler = qInstallMessageHandler(FilterQtMessage);
}

bool NoDisplayConfigured() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return !set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

}  // namespace

bool StartUi(int argc, char** argv, bool webViews) {
    if (theApplication != nullptr || QCoreApplication::instance() != nullptr) return true;
    QuietQtLogging();
    // Without any display the launcher still runs, offscreen.
    if (NoDisplayConfigured()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The browser control needs shared GL contexts set before the application exists.
    if (webViews) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Qt keeps references to argc and argv for the application's life.
    static int storedArgc = 0;
    static std::vector<std::string> storedArgs;
    static std::vector<char*> storedArgv;
    // A UI started again after its shutdown takes this start's arguments alone.
    storedArgs.clear();
    storedArgv.clear();
    for (int i = 0; i < argc; ++i) storedArgs.emplace_back(argv[i] != nullptr ? argv[i] : "");
    if (storedArgs.empty()) storedArgs.emplace_back("launcher");
    for (auto& arg : storedArgs) storedArgv.push_back(arg.data());
    storedArgv.push_back(nullptr);
    storedArgc = static_cast<int>(storedArgs.size());
    theApplication = new QApplication(storedArgc, storedArgv.data());
    // Matches the desktop entry shipped beside the launcher, so task bars find its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("launcher"));
    // Windows closing never end the loop by themselves: thread 0 quits it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Set, not left to the translations: a right-to-left one would otherwise mirror every window's painting.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    return true;
}

void UseQtTranslations(const std::string& languageCode) {
    if (!IsUiStarted() || languageCode == qtTranslationLanguage) return;
    delete qtTranslation;  // also removes it from the application
    qtTranslationLanguage = languageCode;
    if (languageCode.empty() || languageCode == "en") return;
    // The stock dialogs' texts are all in qtbase's translation; without one for the language they stay English.
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString file = QStringLiteral("qtbase_") + QString::fromStdString(languageCode);
    if (!translator->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    qtTranslation = translator;
}

bool IsUiStarted() { return QCoreApplication::instance() != nullptr; }

void StopUi() {
    delete theApplication;
    theApplication = nullptr;
}

bool HasDisplay() {
    if (!IsUiStarted()) return false;
    QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

void ReportUiError(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    if (!HasDisplay()) return;
    // A box that does not block: the caller goes on, the player closes it.
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), QString::fromStdString(message), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void InstallSkinErrorReporter(Skin& skin) {
    skin.SetErrorCallback([](const std::string& message) { ReportUiError(message); });
}

}  // namespace kit

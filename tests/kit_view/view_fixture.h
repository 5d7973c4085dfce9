#pragma once

#include <QImage>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/model/language_table.h"
#include "kit/model/resource_archive.h"
#include "kit/model/skin.h"
#include "kit/view/form.h"
#include "tests/kit_view/qt_wait.h"

namespace test {

// Offscreen Qt (set before the application exists), a runtime folder of its own, the UI started and the
// embedded fonts installed with the launcher's font decision.
void StartOffscreenUi();
// The launcher's font decision over the embedded fonts, with anti-aliasing on or off.
void InstallTestFonts(bool antiAlias);

// Runs `body` as a task on thread 0 under the kit's Qt loop, then stops the loop.
void RunOnUiThread(const std::function<void()>& body);

// The view tests' gallery skin (loose files) with its own language table, current while it lives.
struct ViewSkin {
    explicit ViewSkin(const std::string& language = "en");

    kit::ResourceArchive archive;
    kit::LanguageTable language;
    kit::Skin skin{archive, language};
    std::vector<std::string> errors;
};

// A form over one of the gallery's skin files; browser elements become browser controls when the web
// runtime runs, plain placeholder controls otherwise.
class GalleryForm : public kit::Form {
public:
    GalleryForm(std::string className, std::string file) : className_(std::move(className)), file_(std::move(file)) {}
    std::string WindowClassName() const override { return className_; }
    std::string SkinFolder() const override { return "gallery"; }
    std::string SkinFileName() const override { return file_; }
    std::unique_ptr<kit::Control> CreateCustomControl(std::string_view element) override;
    bool OnKeyDownMessage(int key) override {
        keys.push_back(key);
        return false;
    }
    bool HandleWindowMessage(const platform::WindowMessage& message, std::uint64_t& result) override;

    std::vector<int> keys;
    std::vector<std::uint64_t> messages;
    std::vector<pid_t> senders;
    std::vector<int> messageThreads;

private:
    std::string className_;
    std::string file_;
};

// Where the tests write their pictures.
std::filesystem::path ScreenshotDir();
void SavePng(const QImage& image, const std::string& name);

}  // namespace test

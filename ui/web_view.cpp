#include "ui/main_form.h"

// Titles, the web view and the community links are filled in with their own feature.
void MainForm::RefreshTitles() {}

void MainForm::BuildWebView() {}

void MainForm::LoadWebPage() {}

void MainForm::BuildJumpLinks() {}

#include "ui/main_form.h"

// No settings window is built yet, so there is no page to refresh.
void MainForm::RefreshSettingPages() {}

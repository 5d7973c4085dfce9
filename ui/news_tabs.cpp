#include "ui/main_form.h"

// The launcher's skin has no news controls; nothing is built or filled.
void MainForm::BuildNewsTabs() {}

void MainForm::FillNewsTabs() {}

void MainForm::ClearNewsTabs() {}

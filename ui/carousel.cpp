#include "ui/main_form.h"

// The launcher's skin has no carousel controls; nothing is built or filled.
void MainForm::BuildCarousel() {}

void MainForm::FillCarousel() {}

void MainForm::ClearCarousel() {}

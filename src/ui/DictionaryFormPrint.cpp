#include "ui/DictionaryFormUnit.h"

#include "shell/ProjectTools.h"
#include "ui/KeyState.h"
#include "ui/PrintDiseasesFormUnit.h"

void TDictionaryForm::PrintButtonClicked()
{
    // Each Shift key is asked on its own; either one held turns the print into a preview.
    if (IsKeyDown(GetKeyState(VK_LSHIFT))) {
        PrintDiseasesForm->QuickRep1.Preview();
        return;
    }
    if (IsKeyDown(GetKeyState(VK_RSHIFT))) {
        PrintDiseasesForm->QuickRep1.Preview();
        return;
    }
    PrintDiseasesForm->QuickRep1.Print();
}

void TDictionaryForm::PrinterSetupButtonClicked()
{
    PrintDiseasesForm->QuickRep1.PrinterSetup();
}

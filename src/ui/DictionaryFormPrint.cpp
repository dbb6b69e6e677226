#include "ui/DictionaryFormUnit.h"

#include "shell/ProjectTools.h"
#include "ui/KeyState.h"
#include "ui/PrintDiseasesFormUnit.h"

void TDictionaryForm::PrintButtonClicked()
{
    // Each Shift key is asked on its own; either one held turns the print into a preview.
    if (IsKeyDown(GetKeyState(VK_LSHIFT))) {
        PrintDiseasesForm->DiseaseListReport.Preview();
        return;
    }
    if (IsKeyDown(GetKeyState(VK_RSHIFT))) {
        PrintDiseasesForm->DiseaseListReport.Preview();
        return;
    }
    PrintDiseasesForm->DiseaseListReport.Print();
}

void TDictionaryForm::PrinterSetupButtonClicked()
{
    PrintDiseasesForm->DiseaseListReport.PrinterSetup();
}

#include "ui/DictionaryFormUnit.h"

void TDictionaryForm::Button1Click() {}
void TDictionaryForm::Button2Click() {}

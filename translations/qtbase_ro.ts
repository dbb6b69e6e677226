<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ro_RO" sourcelanguage="en">
<context>
    <name>Print Device Input Slot</name>
        <message>
            <source>Automatic</source>
            <translation>Automat</translation>
        </message>
</context>
<context>
    <name>Print Device Output Bin</name>
        <message>
            <source>Automatic</source>
            <translation>Automat</translation>
        </message>
</context>
<context>
    <name>QCupsJobWidget</name>
        <message>
            <source>Job</source>
            <translation>Lucrare</translation>
        </message>
        <message>
            <source>Job Control</source>
            <translation>Controlul lucrării</translation>
        </message>
        <message>
            <source>Scheduled printing:</source>
            <translation>Imprimare programată:</translation>
        </message>
        <message>
            <source>Billing information:</source>
            <translation>Informații de facturare:</translation>
        </message>
        <message>
            <source>Job priority:</source>
            <translation>Prioritatea lucrării:</translation>
        </message>
        <message>
            <source>Banner Pages</source>
            <translation>Pagini de separare</translation>
        </message>
        <message>
            <source>End:</source>
            <comment>Banner page at end</comment>
            <translation>Sfârșit:</translation>
        </message>
        <message>
            <source>Start:</source>
            <comment>Banner page at start</comment>
            <translation>Început:</translation>
        </message>
        <message>
            <source>Print Immediately</source>
            <translation>Imprimare imediată</translation>
        </message>
        <message>
            <source>Hold Indefinitely</source>
            <translation>Reținere pe termen nelimitat</translation>
        </message>
        <message>
            <source>Day (06:00 to 17:59)</source>
            <translation>Ziua (06:00 - 17:59)</translation>
        </message>
        <message>
            <source>Night (18:00 to 05:59)</source>
            <translation>Noaptea (18:00 - 05:59)</translation>
        </message>
        <message>
            <source>Second Shift (16:00 to 23:59)</source>
            <translation>Schimbul doi (16:00 - 23:59)</translation>
        </message>
        <message>
            <source>Third Shift (00:00 to 07:59)</source>
            <translation>Schimbul trei (00:00 - 07:59)</translation>
        </message>
        <message>
            <source>Weekend (Saturday to Sunday)</source>
            <translation>La sfârșit de săptămână (sâmbătă - duminică)</translation>
        </message>
        <message>
            <source>Specific Time</source>
            <translation>La o anumită oră</translation>
        </message>
        <message>
            <source>None</source>
            <comment>CUPS Banner page</comment>
            <translation>Niciuna</translation>
        </message>
        <message>
            <source>Standard</source>
            <comment>CUPS Banner page</comment>
            <translation>Standard</translation>
        </message>
        <message>
            <source>Unclassified</source>
            <comment>CUPS Banner page</comment>
            <translation>Neclasificat</translation>
        </message>
        <message>
            <source>Confidential</source>
            <comment>CUPS Banner page</comment>
            <translation>Confidențial</translation>
        </message>
        <message>
            <source>Classified</source>
            <comment>CUPS Banner page</comment>
            <translation>Clasificat</translation>
        </message>
        <message>
            <source>Secret</source>
            <comment>CUPS Banner page</comment>
            <translation>Secret</translation>
        </message>
        <message>
            <source>Top Secret</source>
            <comment>CUPS Banner page</comment>
            <translation>Strict secret</translation>
        </message>
</context>
<context>
    <name>QCupsPrinterSupport</name>
        <message>
            <source>Authentication Needed</source>
            <translation>Autentificare necesară</translation>
        </message>
        <message>
            <source>Authentication needed to use %1.</source>
            <translation>Este necesară autentificarea pentru a folosi %1.</translation>
        </message>
        <message>
            <source>Authentication needed to use %1 on %2.</source>
            <translation>Este necesară autentificarea pentru a folosi %1 pe %2.</translation>
        </message>
        <message>
            <source>Username:</source>
            <translation>Nume utilizator:</translation>
        </message>
        <message>
            <source>Password:</source>
            <translation>Parolă:</translation>
        </message>
</context>
<context>
    <name>QDialogButtonBox</name>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
</context>
<context>
    <name>QGnomeTheme</name>
        <message>
            <source>&amp;OK</source>
            <translation>&amp;OK</translation>
        </message>
        <message>
            <source>&amp;Save</source>
            <translation>&amp;Salvare</translation>
        </message>
        <message>
            <source>&amp;Cancel</source>
            <translation>&amp;Anulare</translation>
        </message>
        <message>
            <source>&amp;Close</source>
            <translation>&amp;Închidere</translation>
        </message>
        <message>
            <source>Close without Saving</source>
            <translation>Închidere fără salvare</translation>
        </message>
</context>
<context>
    <name>QLineEdit</name>
        <message>
            <source>&amp;Undo</source>
            <translation>&amp;Anulare</translation>
        </message>
        <message>
            <source>&amp;Redo</source>
            <translation>&amp;Refacere</translation>
        </message>
        <message>
            <source>Cu&amp;t</source>
            <translation>&amp;Decupare</translation>
        </message>
        <message>
            <source>&amp;Copy</source>
            <translation>&amp;Copiere</translation>
        </message>
        <message>
            <source>&amp;Paste</source>
            <translation>&amp;Lipire</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Ștergere</translation>
        </message>
        <message>
            <source>Select All</source>
            <translation>Selectare totală</translation>
        </message>
</context>
<context>
    <name>QMessageBox</name>
        <message>
            <source>Show Details...</source>
            <translation>Afișare detalii...</translation>
        </message>
        <message>
            <source>Hide Details...</source>
            <translation>Ascundere detalii...</translation>
        </message>
</context>
<context>
    <name>QPageSetupWidget</name>
        <message>
            <source>Form</source>
            <translation>Formular</translation>
        </message>
        <message>
            <source>Paper</source>
            <translation>Hârtie</translation>
        </message>
        <message>
            <source>Page size:</source>
            <translation>Dimensiune pagină:</translation>
        </message>
        <message>
            <source>Width:</source>
            <translation>Lățime:</translation>
        </message>
        <message>
            <source>Height:</source>
            <translation>Înălțime:</translation>
        </message>
        <message>
            <source>Paper source:</source>
            <translation>Sursă hârtie:</translation>
        </message>
        <message>
            <source>Orientation</source>
            <translation>Orientare</translation>
        </message>
        <message>
            <source>Portrait</source>
            <translation>Portret</translation>
        </message>
        <message>
            <source>Landscape</source>
            <translation>Peisaj</translation>
        </message>
        <message>
            <source>Reverse landscape</source>
            <translation>Peisaj inversat</translation>
        </message>
        <message>
            <source>Reverse portrait</source>
            <translation>Portret inversat</translation>
        </message>
        <message>
            <source>Margins</source>
            <translation>Margini</translation>
        </message>
        <message>
            <source>top margin</source>
            <translation>marginea de sus</translation>
        </message>
        <message>
            <source>left margin</source>
            <translation>marginea din stânga</translation>
        </message>
        <message>
            <source>right margin</source>
            <translation>marginea din dreapta</translation>
        </message>
        <message>
            <source>bottom margin</source>
            <translation>marginea de jos</translation>
        </message>
        <message>
            <source>Page Layout</source>
            <translation>Așezare în pagină</translation>
        </message>
        <message>
            <source>Page order:</source>
            <translation>Ordinea paginilor:</translation>
        </message>
        <message>
            <source>Pages per sheet:</source>
            <translation>Pagini pe foaie:</translation>
        </message>
        <message>
            <source>Millimeters (mm)</source>
            <translation>Milimetri (mm)</translation>
        </message>
        <message>
            <source>Inches (in)</source>
            <translation>Țoli (in)</translation>
        </message>
        <message>
            <source>Points (pt)</source>
            <translation>Puncte (pt)</translation>
        </message>
        <message>
            <source>Pica (P̸)</source>
            <translation>Pica (P̸)</translation>
        </message>
        <message>
            <source>Didot (DD)</source>
            <translation>Didot (DD)</translation>
        </message>
        <message>
            <source>Cicero (CC)</source>
            <translation>Cicero (CC)</translation>
        </message>
        <message>
            <source>Custom</source>
            <translation>Personalizat</translation>
        </message>
        <message>
            <source>mm</source>
            <translation>mm</translation>
        </message>
        <message>
            <source>pt</source>
            <translation>pt</translation>
        </message>
        <message>
            <source>in</source>
            <translation>in</translation>
        </message>
        <message>
            <source>P̸</source>
            <translation>P̸</translation>
        </message>
        <message>
            <source>DD</source>
            <translation>DD</translation>
        </message>
        <message>
            <source>CC</source>
            <translation>CC</translation>
        </message>
</context>
<context>
    <name>QPlatformTheme</name>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>Salvare</translation>
        </message>
        <message>
            <source>Save All</source>
            <translation>Salvare totală</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>Deschidere</translation>
        </message>
        <message>
            <source>&amp;Yes</source>
            <translation>&amp;Da</translation>
        </message>
        <message>
            <source>Yes to &amp;All</source>
            <translation>Da la &amp;toate</translation>
        </message>
        <message>
            <source>&amp;No</source>
            <translation>&amp;Nu</translation>
        </message>
        <message>
            <source>N&amp;o to All</source>
            <translation>Nu la t&amp;oate</translation>
        </message>
        <message>
            <source>Abort</source>
            <translation>Abandonare</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>Reîncercare</translation>
        </message>
        <message>
            <source>Ignore</source>
            <translation>Ignorare</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>Închidere</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Anulare</translation>
        </message>
        <message>
            <source>Discard</source>
            <translation>Renunțare</translation>
        </message>
        <message>
            <source>Help</source>
            <translation>Ajutor</translation>
        </message>
        <message>
            <source>Apply</source>
            <translation>Aplicare</translation>
        </message>
        <message>
            <source>Reset</source>
            <translation>Resetare</translation>
        </message>
        <message>
            <source>Restore Defaults</source>
            <translation>Restabilire valori implicite</translation>
        </message>
</context>
<context>
    <name>QPrintDialog</name>
        <message>
            <source>All Pages</source>
            <translation>Toate paginile</translation>
        </message>
        <message>
            <source>Odd Pages</source>
            <translation>Paginile impare</translation>
        </message>
        <message>
            <source>Even Pages</source>
            <translation>Paginile pare</translation>
        </message>
        <message>
            <source>&amp;Options &gt;&gt;</source>
            <translation>&amp;Opțiuni &gt;&gt;</translation>
        </message>
        <message>
            <source>&amp;Print</source>
            <translation>&amp;Imprimare</translation>
        </message>
        <message>
            <source>&amp;Options &lt;&lt;</source>
            <translation>&amp;Opțiuni &lt;&lt;</translation>
        </message>
        <message>
            <source>Invalid Pages Definition</source>
            <translation>Pagini definite greșit</translation>
        </message>
        <message>
            <source>%1 does not follow the correct syntax. Please use ',' to separate ranges and pages, '-' to define ranges and make sure ranges do not intersect with each other.</source>
            <translation>%1 nu respectă sintaxa. Folosiți ',' pentru a separa intervalele și paginile, '-' pentru a defini un interval, iar intervalele să nu se suprapună.</translation>
        </message>
        <message>
            <source>Duplex Settings Conflicts</source>
            <translation>Conflicte în setările de imprimare față-verso</translation>
        </message>
        <message>
            <source>There are conflicts in duplex settings. Do you want to fix them?</source>
            <translation>Există conflicte în setările de imprimare față-verso. Doriți să le corectați?</translation>
        </message>
        <message>
            <source>Print to File (PDF)</source>
            <translation>Imprimare în fișier (PDF)</translation>
        </message>
        <message>
            <source>Local file</source>
            <translation>Fișier local</translation>
        </message>
        <message>
            <source>Write PDF file</source>
            <translation>Scriere fișier PDF</translation>
        </message>
        <message>
            <source>Print To File ...</source>
            <translation>Imprimare în fișier ...</translation>
        </message>
        <message>
            <source>%1 is a directory.
Please choose a different file name.</source>
            <translation>%1 este un director.
Alegeți alt nume de fișier.</translation>
        </message>
        <message>
            <source>File %1 is not writable.
Please choose a different file name.</source>
            <translation>Fișierul %1 nu poate fi scris.
Alegeți alt nume de fișier.</translation>
        </message>
        <message>
            <source>%1 already exists.
Do you want to overwrite it?</source>
            <translation>%1 există deja.
Doriți să îl înlocuiți?</translation>
        </message>
        <message>
            <source>Options 'Pages Per Sheet' and 'Page Set' cannot be used together.
Please turn one of those options off.</source>
            <translation>Opțiunile 'Pagini pe foaie' și 'Set de pagini' nu pot fi folosite împreună.
Dezactivați una dintre ele.</translation>
        </message>
        <message>
            <source>Left to Right, Top to Bottom</source>
            <translation>De la stânga la dreapta, de sus în jos</translation>
        </message>
        <message>
            <source>Left to Right, Bottom to Top</source>
            <translation>De la stânga la dreapta, de jos în sus</translation>
        </message>
        <message>
            <source>Right to Left, Bottom to Top</source>
            <translation>De la dreapta la stânga, de jos în sus</translation>
        </message>
        <message>
            <source>Right to Left, Top to Bottom</source>
            <translation>De la dreapta la stânga, de sus în jos</translation>
        </message>
        <message>
            <source>Bottom to Top, Left to Right</source>
            <translation>De jos în sus, de la stânga la dreapta</translation>
        </message>
        <message>
            <source>Bottom to Top, Right to Left</source>
            <translation>De jos în sus, de la dreapta la stânga</translation>
        </message>
        <message>
            <source>Top to Bottom, Left to Right</source>
            <translation>De sus în jos, de la stânga la dreapta</translation>
        </message>
        <message>
            <source>Top to Bottom, Right to Left</source>
            <translation>De sus în jos, de la dreapta la stânga</translation>
        </message>
        <message>
            <source>1 (1x1)</source>
            <translation>1 (1x1)</translation>
        </message>
        <message>
            <source>2 (2x1)</source>
            <translation>2 (2x1)</translation>
        </message>
        <message>
            <source>4 (2x2)</source>
            <translation>4 (2x2)</translation>
        </message>
        <message>
            <source>6 (2x3)</source>
            <translation>6 (2x3)</translation>
        </message>
        <message>
            <source>9 (3x3)</source>
            <translation>9 (3x3)</translation>
        </message>
        <message>
            <source>16 (4x4)</source>
            <translation>16 (4x4)</translation>
        </message>
        <message>
            <source>Print</source>
            <translation>Imprimare</translation>
        </message>
</context>
<context>
    <name>QPrintPreviewDialog</name>
        <message>
            <source>%1%</source>
            <translation>%1%</translation>
        </message>
        <message>
            <source>Print Preview</source>
            <translation>Previzualizare imprimare</translation>
        </message>
        <message>
            <source>Next page</source>
            <translation>Pagina următoare</translation>
        </message>
        <message>
            <source>Previous page</source>
            <translation>Pagina anterioară</translation>
        </message>
        <message>
            <source>First page</source>
            <translation>Prima pagină</translation>
        </message>
        <message>
            <source>Last page</source>
            <translation>Ultima pagină</translation>
        </message>
        <message>
            <source>Fit width</source>
            <translation>Potrivire la lățime</translation>
        </message>
        <message>
            <source>Fit page</source>
            <translation>Potrivire la pagină</translation>
        </message>
        <message>
            <source>Zoom in</source>
            <translation>Mărire</translation>
        </message>
        <message>
            <source>Zoom out</source>
            <translation>Micșorare</translation>
        </message>
        <message>
            <source>Portrait</source>
            <translation>Portret</translation>
        </message>
        <message>
            <source>Landscape</source>
            <translation>Peisaj</translation>
        </message>
        <message>
            <source>Show single page</source>
            <translation>O singură pagină</translation>
        </message>
        <message>
            <source>Show facing pages</source>
            <translation>Pagini alăturate</translation>
        </message>
        <message>
            <source>Show overview of all pages</source>
            <translation>Toate paginile</translation>
        </message>
        <message>
            <source>Print</source>
            <translation>Imprimare</translation>
        </message>
        <message>
            <source>Page setup</source>
            <translation>Configurare pagină</translation>
        </message>
        <message>
            <source>Export to PDF</source>
            <translation>Export în PDF</translation>
        </message>
        <message>
            <source>Page Setup</source>
            <translation>Configurare pagină</translation>
        </message>
</context>
<context>
    <name>QPrintPropertiesDialog</name>
        <message>
            <source>Printer Properties</source>
            <translation>Proprietăți imprimantă</translation>
        </message>
        <message>
            <source>Job Options</source>
            <translation>Opțiuni lucrare</translation>
        </message>
        <message>
            <source>Page Setup Conflicts</source>
            <translation>Conflicte în configurarea paginii</translation>
        </message>
        <message>
            <source>There are conflicts in page setup options. Do you want to fix them?</source>
            <translation>Există conflicte în opțiunile de configurare a paginii. Doriți să le corectați?</translation>
        </message>
        <message>
            <source>Advanced Option Conflicts</source>
            <translation>Conflicte în opțiunile avansate</translation>
        </message>
        <message>
            <source>There are conflicts in some advanced options. Do you want to fix them?</source>
            <translation>Există conflicte în unele opțiuni avansate. Doriți să le corectați?</translation>
        </message>
</context>
<context>
    <name>QPrintPropertiesWidget</name>
        <message>
            <source>Form</source>
            <translation>Formular</translation>
        </message>
        <message>
            <source>Page</source>
            <translation>Pagină</translation>
        </message>
        <message>
            <source>Advanced</source>
            <translation>Avansat</translation>
        </message>
        <message>
            <source>There are conflicts in some options. Please fix them.</source>
            <translation>Există conflicte în unele opțiuni. Corectați-le.</translation>
        </message>
</context>
<context>
    <name>QPrintSettingsOutput</name>
        <message>
            <source>Form</source>
            <translation>Formular</translation>
        </message>
        <message>
            <source>Copies</source>
            <translation>Copii</translation>
        </message>
        <message>
            <source>Print range</source>
            <translation>Interval de imprimare</translation>
        </message>
        <message>
            <source>Print all</source>
            <translation>Toate</translation>
        </message>
        <message>
            <source>Pages from</source>
            <translation>Paginile de la</translation>
        </message>
        <message>
            <source>to</source>
            <translation>la</translation>
        </message>
        <message>
            <source>Pages</source>
            <translation>Paginile</translation>
        </message>
        <message>
            <source>Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a hyphen. E.g: 3,5-7,9 prints pages 3, 5, 6, 7 and 9.</source>
            <translation>Pagini sau intervale separate prin virgule. Un interval se scrie ca două numere separate prin cratimă. De exemplu: 3,5-7,9 imprimă paginile 3, 5, 6, 7 și 9.</translation>
        </message>
        <message>
            <source>Current Page</source>
            <translation>Pagina curentă</translation>
        </message>
        <message>
            <source>Selection</source>
            <translation>Selecția</translation>
        </message>
        <message>
            <source>Page Set:</source>
            <translation>Set de pagini:</translation>
        </message>
        <message>
            <source>Output Settings</source>
            <translation>Setări de ieșire</translation>
        </message>
        <message>
            <source>Copies:</source>
            <translation>Copii:</translation>
        </message>
        <message>
            <source>Collate</source>
            <translation>Asamblare</translation>
        </message>
        <message>
            <source>Reverse</source>
            <translation>Ordine inversă</translation>
        </message>
        <message>
            <source>Options</source>
            <translation>Opțiuni</translation>
        </message>
        <message>
            <source>Color Mode</source>
            <translation>Mod culoare</translation>
        </message>
        <message>
            <source>Color</source>
            <translation>Color</translation>
        </message>
        <message>
            <source>Grayscale</source>
            <translation>Tonuri de gri</translation>
        </message>
        <message>
            <source>Double Sided Printing</source>
            <translation>Imprimare față-verso</translation>
        </message>
        <message>
            <source>Off</source>
            <translation>Fără</translation>
        </message>
        <message>
            <source>Long side binding</source>
            <translation>Legare pe latura lungă</translation>
        </message>
        <message>
            <source>Short side binding</source>
            <translation>Legare pe latura scurtă</translation>
        </message>
</context>
<context>
    <name>QPrintWidget</name>
        <message>
            <source>Form</source>
            <translation>Formular</translation>
        </message>
        <message>
            <source>Printer</source>
            <translation>Imprimantă</translation>
        </message>
        <message>
            <source>&amp;Name:</source>
            <translation>&amp;Nume:</translation>
        </message>
        <message>
            <source>P&amp;roperties</source>
            <translation>P&amp;roprietăți</translation>
        </message>
        <message>
            <source>Location:</source>
            <translation>Locație:</translation>
        </message>
        <message>
            <source>Preview</source>
            <translation>Previzualizare</translation>
        </message>
        <message>
            <source>Type:</source>
            <translation>Tip:</translation>
        </message>
        <message>
            <source>Output &amp;file:</source>
            <translation>&amp;Fișier de ieșire:</translation>
        </message>
        <message>
            <source>...</source>
            <translation>...</translation>
        </message>
</context>
<context>
    <name>QWidgetTextControl</name>
        <message>
            <source>&amp;Undo</source>
            <translation>&amp;Anulare</translation>
        </message>
        <message>
            <source>&amp;Redo</source>
            <translation>&amp;Refacere</translation>
        </message>
        <message>
            <source>Cu&amp;t</source>
            <translation>&amp;Decupare</translation>
        </message>
        <message>
            <source>&amp;Copy</source>
            <translation>&amp;Copiere</translation>
        </message>
        <message>
            <source>Copy &amp;Link Location</source>
            <translation>Copiere adresă &amp;legătură</translation>
        </message>
        <message>
            <source>&amp;Paste</source>
            <translation>&amp;Lipire</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Ștergere</translation>
        </message>
        <message>
            <source>Select All</source>
            <translation>Selectare totală</translation>
        </message>
</context>
</TS>

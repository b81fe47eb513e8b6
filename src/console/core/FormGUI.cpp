/*
 * Holds the built-in button rows of five forms as function-local static arrays and hands them out
 * as read-only spans into those arrays. Each table is built once, on the first call, and every
 * caller sees the same rows.
 */
#include "console/core/FormGUI.h"

namespace {
// Joins the two lines of the SYN_BAZA_FORM hints. It is a namespace-scope object of this file, so
// it is built before the first of these functions runs.
const QString CrLf = QStringLiteral("\r\n");
}

std::span<const TGUIFormEnableAction> BUTTON_FORM_GUI_FORM()
{
    // Values follow the member order of TGUIFormEnableAction: form, control, item type, action,
    // caption, hint, tag, hot key, id and image id.
    static const TGUIFormEnableAction Rows[] = {
        {"FRM_FORM_GUI", "BUTTON_PAGE_1", 0, "AC1", "Akcja 1", "Akcja 1", 1, "", 1, 251},
        {"FRM_FORM_GUI", "BUTTON_PAGE_2", 0, "AC2", "Akcja 2", "Akcja 2", 2, "", 2, 251},
    };
    return Rows;
}

std::span<const TGUIFormEnableAction> BUTTON_FORM_DANE()
{
    // Two rows share BUTTON_PAGE_3 and are told apart by their tags, 2 and 102. ITEM_ID counts
    // from 1 again for the two rows of item type 1.
    static const TGUIFormEnableAction Rows[] = {
        {"SYN_DANE_FORM", "BUTTON_PAGE_2", 0, "AC_REST_SYN", "B2B/ERP ustawienia",
         "Konfiguracja usługi synchronizacji danych B2B z ERP", 1, "", 1, 387},
        {"SYN_DANE_FORM", "BUTTON_PAGE_3", 0, "AC_REST_PDF", "ERP/B2B ustawienia",
         "Konfiguracja usługi synchronizacji danych ERP z B2B", 2, "", 2, 389},
        {"SYN_DANE_FORM", "BUTTON_PAGE_3", 0, "AC_B2B_B2B", "B2B/B2B ustawienia",
         "Konfiguracja usługi synchronizacji danych B2B z B2B", 102, "", 3, 387},
        {"SYN_DANE_FORM", "BUTTON_POST", 1, "AC_FORM_POST", "Zapisz", "Zapisz", 20, "", 1, 230},
        {"SYN_DANE_FORM", "BUTTON_ESC", 1, "AC_FORM_CANCEL", "Porzuć", "Porzuć", 21, "", 2, 248},
    };
    return Rows;
}

std::span<const TGUIFormEnableAction> BUTTON_FORM_BAZA()
{
    // The tags 1, 2, 102 and 4 keep the item-type-0 rows apart, while the AC_TEST row shares
    // BUTTON_PAGE_2 with AC_REST.
    static const TGUIFormEnableAction Rows[] = {
        {"SYN_BAZA_FORM", "BUTTON_PAGE_2", 0, "AC_REST", "B2B-2-ERP ustawienia",
         "Konfiguracja funkcjonalności B2B-2-ERP" + CrLf + "synchronizacji danych B2B do ERP", 1, "", 1, 393},
        {"SYN_BAZA_FORM", "BUTTON_PAGE_3", 0, "AC_B2B", "ERP-2-B2B ustawienia",
         "Konfiguracja ustawień funkcjonalności ERP-2-B2B " + CrLf + "synchronizacji danych ERP do B2B", 2, "", 3,
         386},
        {"SYN_BAZA_FORM", "BUTTON_PAGE_4", 0, "AC_B2B2B2B", "B2B-2-B2B ustawienia",
         "Konfiguracja ustawień funkcjonalności B2B-2-B2B " + CrLf + "synchronizacji danych B2B do B2B", 102, "", 4,
         387},
        {"SYN_BAZA_FORM", "BUTTON_PAGE_2", 0, "AC_TEST", "Test połączenia", "Testuje połączenie REST", 4, "", 5, 345},
        {"SYN_BAZA_FORM", "BUTTON_POST", 1, "AC_FORM_POST", "Zapisz", "Zapisz", 20, "", 1, 230},
        {"SYN_BAZA_FORM", "BUTTON_ESC", 1, "AC_FORM_CANCEL", "Porzuć", "Porzuć", 21, "", 2, 248},
    };
    return Rows;
}

std::span<const TGUIFormEnableAction> BUTTON_LOG_FORM()
{
    // Here the ESC row comes first and is the only one with a hot key; the two item-type-0 rows
    // have ITEM_ID 1 and 2.
    static const TGUIFormEnableAction Rows[] = {
        {"LOG_FORM", "BUTTON_ESC", 1, "acFORM_CANCEL", "Porzuć", "Porzuć", 1, "ESC", 1, 248},
        {"LOG_FORM", "BUTTON_LOAD_FILE_LOG", 0, "AC_LOAD_FILE_LOG", "Otwórz plik loga", "Wczytanie pliku logów z dysku",
         2, "", 1, 446},
        {"LOG_FORM", "BUTTON_FILE_LOG_SAVE", 0, "AC_FILE_LOG_SAVE", "Zapisz plik logów",
         "Zapis pliku logu do wybranej lokalizacji", 3, "", 2, 230},
    };
    return Rows;
}

std::span<const TGUIFormEnableAction> BUTTON_FORM_GUI_SimpleDialog()
{
    // The hot keys F12 and ESC are fixed, and the form name stays SIMPLE_DIALOG_FORM for every
    // caller of these rows.
    static const TGUIFormEnableAction Rows[] = {
        {"SIMPLE_DIALOG_FORM", "BUTTON_POST", 1, "acFORM_POST", "Zapisz", "Zapisz", 1, "F12", 1, 230},
        {"SIMPLE_DIALOG_FORM", "BUTTON_ESC", 1, "acFORM_CANCEL", "Porzuć", "Porzuć", 2, "ESC", 2, 248},
    };
    return Rows;
}

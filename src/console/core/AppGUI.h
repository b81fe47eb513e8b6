// The configurable interface of the console: shared codes of the menus and button bars.
#pragma once

// The sections of the application menu; their names, upper-cased, are the stored section codes.
enum TAppGUISection { APPNONE = 0, APPDB = 1, APPDATA = 2, APPSHEDULE = 3, APPTOOLS = 4, APPHELP = 5, APPPRIVATE = 6 };

// What an image list box shows; follows from its component name.
enum TItemGraphicElementType {
    uiApp = 0,     // application menu
    uiExp = 1,     // expand menu
    uiGUImage = 2, // button-image list
    uiFormGUI = 3, // button bar of a form
    uiFormBtn = 4, // buttons of a form
    uiFormBMF = 5,
    uiPopup = 6,
    uiNotes = 7,
    uiViewer = 8,
};

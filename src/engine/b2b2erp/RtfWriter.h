// The product texts of the ERP are rich-text documents: a plain text becomes the smallest RTF
// document that a rich-edit control of the ERP shows with the same characters.
#pragma once

#include <QString>

// Pure ASCII result: letters of code page 1250 as \'xx, every other character as \uN with '?'
// for readers that do not know \u; line breaks become \par, tabs \tab.
QString RtfFromText(const QString& text);

/*
 * Appends menu items, converting their UTF-8 text to UTF-16; null text passes through unconverted.
 */
#include "CMenu.h"

#include "Utf16.h"

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
    if (!text)
        return ::AppendMenuW(m_hMenu, flags, id, nullptr);
    return ::AppendMenuW(m_hMenu, flags, id, ToUtf16(text).c_str());
}

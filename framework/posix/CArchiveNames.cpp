#include "../CArchiveNames.h"

#include <archive_entry.h>
#include <locale.h>

// Only the thread's character type changes, and only while the archive is read: the rest of
// the program keeps its locale.
CArchiveNames::CArchiveNames() {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 == static_cast<locale_t>(0))
        return;
    m_utf8 = utf8;
    m_previous = uselocale(utf8);
}

CArchiveNames::~CArchiveNames() {
    if (!m_utf8)
        return;
    uselocale(static_cast<locale_t>(m_previous));
    freelocale(static_cast<locale_t>(m_utf8));
}

// The locale being UTF-8, every name's own form is already: a Rock Ridge name's bytes too.
CString CArchiveNames::Name(archive_entry* entry, bool) {
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name)
        name = archive_entry_pathname(entry);
    return CString(name ? name : "");
}

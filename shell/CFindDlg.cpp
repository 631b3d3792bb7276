/*
 * The catalogue's Find window. Each keystroke in the pattern field cancels the current search and
 * restarts a timer; when the timer fires, a new search starts on a CSearchWorker. Its batches
 * arrive as messages and are appended to a virtual list view, which asks for each cell's text.
 * Volume names are read by a background task. Drives are watched to find where each found volume
 * is mounted now. A folder's listing can be written from the catalogue through CCatalogShow, and
 * results can be opened in Explorer or copied.
 */
#include "CFindDlg.h"

#include <dbt.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "CEntryText.h"
#include "CVolumesDlg.h"
#include "CWinApp.h"
#include "CWorkerHost.h"
#include "Utf16.h"
#include "resource.h"

namespace {

// The id of the pause timer that WM_TIMER checks for.
const UINT_PTR kTypingTimer = 1;
const char kSection[] = "find";
const char kPlacement[] = "window";

// The columns' widths in dialog units.
const int kColumnWidths[] = {90, 110, 55, 45, 62};

// The size filter's choices, in the order of IDS_FIND_SIZES: the least and the most bytes.
struct SizeRange {
    bool hasMin, hasMax;
    uint64_t min, max;
};
const uint64_t kMB = 1ull << 20, kGB = 1ull << 30;
// Worked values: the second row selects exactly 0 bytes, the third up to 1048575 bytes, and the
// last 1073741824 bytes and more, with no upper limit.
const SizeRange kSizeRanges[] = {
    {false, false, 0, 0},
    {true, true, 0, 0},
    {false, true, 0, kMB - 1},
    {true, true, kMB, 100 * kMB - 1},
    {true, true, 100 * kMB, kGB - 1},
    {true, false, kGB, 0},
};

// The parts of a string of the table that lists its items between "|".
std::vector<CString> Items(UINT id) {
    // "a|b" gives two items and "a||" gives three, the last two empty; text without a bar gives
    // one item.
    std::vector<CString> items;
    const CString text = AfxLoadString(id);
    std::string_view rest = text.View();
    for (size_t bar; (bar = rest.find('|')) != std::string_view::npos; rest.remove_prefix(bar + 1))
        items.emplace_back(rest.substr(0, bar));
    items.emplace_back(rest);
    return items;
}

void AddItems(HWND combo, UINT id) {
    // The temporary UTF-16 string lives until the end of the full expression, so its pointer is
    // valid for the whole SendMessageW call.
    for (const CString& item : Items(id))
        ::SendMessageW(combo, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(ToUtf16(item.View()).c_str()));
    ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

int Selection(HWND combo) {
    const LRESULT index = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // With no selection (CB_ERR), the first item is assumed.
    return index == CB_ERR ? 0 : static_cast<int>(index);
}

std::string_view WithoutSlash(std::string_view path) {
    // Only one trailing backslash is removed, so a folder path such as "a\b\" ends in the name
    // "b".
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return path;
}

// The entry's own name, and the folder it is in, inside its volume ("\" for the top).
std::string_view NameOf(const CFoundRow& row) {
    const std::string_view path = WithoutSlash(row.path);
    // Example: "dir\sub\file.txt" gives the name "file.txt", and FolderOf gives "dir\sub\". A path
    // without a backslash is all name, with an empty folder that GetItemText shows as "\".
    const size_t cut = path.rfind('\\');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}
std::string_view FolderOf(const CFoundRow& row) {
    const std::string_view path = WithoutSlash(row.path);
    const size_t cut = path.rfind('\\');
    return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
}

// "2011-09-15 14:03", local time.
CString DateText(int64_t seconds) {
    CTime::LocalTime local;
    // A time that cannot be converted leaves the cell empty.
    if (!CTime(seconds).ToLocal(local))
        return CString();
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.year, local.month, local.day,
             local.hour, local.minute);
    return CString(text);
}

// Byte order with the letters of ASCII alike: enough to bring the same names together.
int CompareNames(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++) {
        // Only A–Z are folded, by adding 32. Other bytes, including those above 127, compare as
        // unsigned values.
        const char x = static_cast<char>(a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i]);
        const char y = static_cast<char>(b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    // When one name is a prefix of the other, the shorter name sorts first.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

CFindDlg::CFindDlg(CSystemServices& services, const CString& catalogPath,
                   CCatalogShow::SettingsSource settings, CWnd* parent)
    : CDialog(IDD_FIND, parent),
      m_services(services),
      m_strCatalog(catalogPath),
      m_settings(std::move(settings)) {
    // The list controls of this window and of Volumes.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
    // Registers the list view class before the dialog's controls are created from the template.
    InitCommonControlsEx(&controls);
}

CFindDlg::~CFindDlg() {
    // Destroying the window here runs the WM_DESTROY handling, which stops the workers and saves
    // the placement, even when the window was not closed first.
    DestroyWindow();
}

BOOL CFindDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    RECT frame;
    GetWindowRect(m_hWnd, &frame);
    // The size from the template becomes the smallest allowed size, used by WM_GETMINMAXINFO and
    // by RestorePlacement.
    m_minimum = {frame.right - frame.left, frame.bottom - frame.top};
    HWND list = GetDlgItem(IDC_FIND_RESULTS);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    AddColumns();
    FillChoices();
    // The worker is made before anything can call Search, because Search uses it without checking.
    m_pWorker = std::make_unique<CSearchWorker>(m_hWnd, m_strCatalog);
    ReadVolumes();
    m_drives.Start(m_hWnd);
    RestorePlacement();
    Layout();
    return TRUE;
}

void CFindDlg::AddColumns() {
    HWND list = GetDlgItem(IDC_FIND_RESULTS);
    const std::vector<CString> names = Items(IDS_FIND_COLUMNS);
    // Only as many columns are added as there are both names and widths.
    for (size_t i = 0; i < names.size() && i < std::size(kColumnWidths); i++) {
        RECT width = {0, 0, kColumnWidths[i], 0};
        MapDialogRect(m_hWnd, &width);
        std::wstring text = ToUtf16(names[i].View());
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.fmt = i == kSize ? LVCFMT_RIGHT : LVCFMT_LEFT;
        // After MapDialogRect, right holds the width in pixels.
        column.cx = width.right;
        column.pszText = text.data();
        ::SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

void CFindDlg::FillChoices() {
    AddItems(GetDlgItem(IDC_FIND_TYPE), IDS_FIND_TYPES);
    AddItems(GetDlgItem(IDC_FIND_SIZE), IDS_FIND_SIZES);
}

// The names are read off the window's thread: a catalogue that another program holds keeps
// the drop-down waiting, never the window.
void CFindDlg::ReadVolumes() {
    // The task fills the vector and the window keeps its own share in m_pNamesRead, so neither
    // side's lifetime depends on the other.
    auto names = std::make_shared<std::vector<CString>>();
    m_pNamesRead = names;
    // An earlier reading is destroyed first, which stops it and clears its window, so only the new
    // one can post kNamesMessage.
    m_pNames.reset();
    m_pNames = std::make_unique<CBackgroundTask>(
        m_hWnd, kNamesMessage, [names, path = m_strCatalog](const std::function<bool()>& stop) {
            CCatalog catalog;
            catalog.SetWaiter([&stop] { return !stop(); });
            catalog.SetStop(stop);
            if (catalog.Open(path, CCatalog::kReadOnly)) {
                for (const CCatalogVolume& volume : catalog.Volumes())
                    names->push_back(volume.name);
            }
        });
}

// The volume chosen stays chosen while it is still there.
void CFindDlg::OnVolumeNames() {
    // A message left over from a replaced task finds the current task not done and is ignored.
    if (!m_pNames || !m_pNames->Done())
        return;
    m_pNames.reset();
    HWND combo = GetDlgItem(IDC_FIND_VOLUME);
    // Item 0 is "all volumes", so item i + 1 of the combo box is m_volumeNames[i].
    const int chosen = Selection(combo);
    const CString was = chosen > 0 && static_cast<size_t>(chosen) <= m_volumeNames.size()
                            ? m_volumeNames[chosen - 1]
                            : CString();
    // The names are moved only after Done, when the work no longer writes to them.
    m_volumeNames = std::move(*m_pNamesRead);
    m_pNamesRead.reset();
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // AddItems selects item 0; the earlier volume is selected again below if it is still there.
    AddItems(combo, IDS_FIND_ALL_VOLUMES);
    for (size_t i = 0; i < m_volumeNames.size(); i++) {
        ::SendMessageW(combo, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(ToUtf16(m_volumeNames[i].View()).c_str()));
        if (m_volumeNames[i] == was)
            ::SendMessageW(combo, CB_SETCURSEL, i + 1, 0);
    }
    // The notice that the catalogue is empty is shown only when no other status is showing.
    if (m_volumeNames.empty() && m_strStatus.IsEmpty()) {
        m_strStatus = AfxLoadString(IDS_FIND_NO_CATALOG);
        SetDlgItemText(IDC_FIND_STATUS, m_strStatus);
    }
}

// What the drives said: every volume shown is placed again.
void CFindDlg::OnDrives() {
    // Take returns false when there is no new drive information.
    if (!m_drives.Take())
        return;
    for (CFoundVolume& volume : m_volumes) Place(volume);
}

// Where the directory listed is now: in the drive its volume is in now, below the same folders
// as then; nowhere when the volume is in no drive.
void CFindDlg::Place(CFoundVolume& volume) const {
    volume.nowRoot.Empty();
    const std::string_view root = volume.root.View(), then = volume.mountPoint.View();
    CString now;
    // Example: a root of "E:\photos\" under the mount point "E:\", with the volume now found at
    // "F:\", gives "F:\photos\". A root outside the mount point, or a serial that is not found,
    // leaves nowRoot empty.
    if (!then.empty() && root.substr(0, then.size()) == then && m_drives.Find(volume.serial, now))
        volume.nowRoot = now + CString(root.substr(then.size()));
}

void CFindDlg::Refresh() {
    // Refresh can be called when the window does not exist.
    if (!m_hWnd)
        return;
    ReadVolumes();
    Search();
}

CCatalogQuery CFindDlg::Query() const {
    CCatalogQuery query;
    query.pattern = GetDlgItemText(IDC_FIND_PATTERN);
    query.matchAccents = IsDlgButtonChecked(m_hWnd, IDC_FIND_ACCENTS) == BST_CHECKED;
    const int volume = Selection(GetDlgItem(IDC_FIND_VOLUME));
    // Choosing "all volumes" (item 0) leaves query.volume empty.
    if (volume > 0 && static_cast<size_t>(volume) <= m_volumeNames.size())
        query.volume = m_volumeNames[volume - 1];
    const int type = Selection(GetDlgItem(IDC_FIND_TYPE));
    // The type choices are, in order: any type, files only, directories only.
    query.type = type == 1   ? CCatalogQuery::kFilesOnly
                 : type == 2 ? CCatalogQuery::kDirectoriesOnly
                             : CCatalogQuery::kAnyType;
    const SizeRange& size =
        kSizeRanges[Selection(GetDlgItem(IDC_FIND_SIZE)) % std::size(kSizeRanges)];
    query.hasMinSize = size.hasMin;
    query.minSize = size.min;
    query.hasMaxSize = size.hasMax;
    query.maxSize = size.max;
    return query;
}

// The results shown so far go at once; an empty field searches nothing.
void CFindDlg::Search() {
    KillTimer(m_hWnd, kTypingTimer);
    m_bTyping = false;
    m_rows.clear();
    // Frees the memory of a large earlier result, not just its rows.
    m_rows.shrink_to_fit();
    m_volumes.clear();
    m_nFound = 0;
    ListView_SetItemCountEx(GetDlgItem(IDC_FIND_RESULTS), 0, 0);
    const CCatalogQuery query = Query();
    if (query.pattern.IsEmpty()) {
        // An empty pattern stops any search under way, because nothing is searched.
        m_pWorker->Cancel();
        m_bSearching = false;
        m_strStatus.Empty();
        SetDlgItemText(IDC_FIND_STATUS, "");
        return;
    }
    // The search number returned here lets OnResults tell this search's batches from those of
    // earlier ones.
    m_nSearch = m_pWorker->Start(query);
    m_bSearching = true;
    ShowStatus(nullptr);
}

void CFindDlg::OnResults() {
    HWND list = GetDlgItem(IDC_FIND_RESULTS);
    const size_t before = m_rows.size();
    const CFoundBatch* last = nullptr;
    std::vector<std::unique_ptr<CFoundBatch>> batches = m_pWorker->Take();
    for (const std::unique_ptr<CFoundBatch>& batch : batches) {
        // Batches from an earlier search, or arriving after a cancel, are dropped.
        if (batch->search != m_nSearch || !m_bSearching)
            continue;
        for (CFoundVolume& volume : batch->volumes) {
            // Each volume is placed in its present drive as it arrives, so the Open and Copy paths
            // are correct.
            Place(volume);
            m_volumes.push_back(std::move(volume));
        }
        m_rows.insert(m_rows.end(), std::make_move_iterator(batch->rows.begin()),
                      std::make_move_iterator(batch->rows.end()));
        if (batch->done) {
            m_bSearching = false;
            m_nFound = batch->found;
            last = batch.get();
        }
    }
    // These flags keep the scroll position and avoid redrawing the whole list while rows are still
    // arriving.
    if (m_rows.size() != before)
        ListView_SetItemCountEx(list, static_cast<int>(m_rows.size()),
                                LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    // The rows found are shown in the order the user chose, which stays as it was.
    if (last && m_nSortColumn >= 0)
        Sort();
    if (last || m_rows.size() != before)
        ShowStatus(last);
}

// While searching, how many so far; at the end how many on how many volumes, or why it failed.
void CFindDlg::ShowStatus(const CFoundBatch* last) {
    const CString count = CEntryText::FormatSizeText(m_rows.size());
    if (m_bSearching) {
        m_strStatus = AfxFormatString(IDS_FIND_SEARCHING, count);
    } else if (last && last->failed) {
        m_strStatus = last->problem;
    } else if (last) {
        const CString found = CEntryText::FormatSizeText(last->found);
        m_strStatus = last->found == 0 ? AfxLoadString(IDS_FIND_NONE)
                      : last->volumesWithResults == 1
                          ? AfxFormatString(IDS_FIND_FOUND_ONE, found)
                          : AfxFormatString(IDS_FIND_FOUND, found,
                                            CEntryText::FormatSizeText(last->volumesWithResults));
        // When the worker found more entries than it delivered, the message also says how many are
        // shown.
        if (last->found > m_rows.size())
            m_strStatus = AfxFormatString(IDS_FIND_SHOWN, m_strStatus, count);
    }
    SetDlgItemText(IDC_FIND_STATUS, m_strStatus);
}

bool CFindDlg::OnCommand(UINT id) {
    switch (id) {
        case IDC_FIND_VOLUME:
        case IDC_FIND_TYPE:
        case IDC_FIND_SIZE:
        case IDC_FIND_ACCENTS:
            Search();
            return true;
        case IDC_FIND_VOLUMES:
            OnVolumes();
            return true;
    }
    return CDialog::OnCommand(id);
}

bool CFindDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_COMMAND:
            // A keystroke stops the search under way; the next starts after a pause.
            if (LOWORD(wParam) == IDC_FIND_PATTERN && HIWORD(wParam) == EN_CHANGE) {
                m_pWorker->Cancel();
                m_bTyping = true;
                // Setting the same timer id again restarts the pause, so the search starts only
                // after typing stops for kTypingPauseMs.
                SetTimer(m_hWnd, kTypingTimer, kTypingPauseMs, nullptr);
                return true;
            }
            return false;
        case WM_TIMER:
            if (wParam != kTypingTimer)
                return false;
            Search();
            return true;
        case CSearchWorker::kResultsMessage:
            OnResults();
            return true;
        case kNamesMessage:
            OnVolumeNames();
            return true;
        case kDrivesMessage:
            OnDrives();
            return true;
        case kShownMessage:
            OnShown();
            return true;
        case CWorkerHost::kCallMessage:
            // The replace question or a notice of the folder's listing being written.
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
            return true;
        case WM_CONTEXTMENU:
            OnContextMenu(reinterpret_cast<HWND>(wParam), lParam);
            return true;
        case WM_DEVICECHANGE:
            // A volume came or went (a disc put in, a stick pulled out, a drive connected).
            if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)
                m_drives.Start(m_hWnd);
            // TRUE lets the device change go ahead.
            result = TRUE;
            return true;
        case WM_NOTIFY:
            return OnNotify(*reinterpret_cast<const NMHDR*>(lParam), result);
        case WM_SIZE:
            Layout();
            return true;
        case WM_GETMINMAXINFO:
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {m_minimum.cx, m_minimum.cy};
            // Until OnInitDialog records the minimum, returning false leaves the message to
            // default processing.
            return m_minimum.cx > 0;
        case WM_DESTROY:
            // The placement is saved while the window still has its position.
            SavePlacement();
            // All are told to stop first, so that the moments their ends are waited for overlap.
            if (m_pWorker)
                m_pWorker->Cancel();
            if (m_pNames)
                m_pNames->Stop();
            m_drives.Stop();
            m_pWorker.reset();
            m_pNames.reset();
            m_pShow.reset();
            // Returning false lets the default WM_DESTROY processing run as well.
            return false;
    }
    return false;
}

bool CFindDlg::OnNotify(const NMHDR& header, LRESULT&) {
    if (header.idFrom != IDC_FIND_RESULTS)
        return false;
    switch (header.code) {
        case LVN_GETDISPINFOW:
            // The display-info structure is written to, so the const header is cast back to a
            // writable one.
            GetItemText(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header)));
            return true;
        case LVN_COLUMNCLICK:
            OnColumnClick(reinterpret_cast<const NMLISTVIEW*>(&header)->iSubItem);
            return true;
        case NM_DBLCLK:
            OpenSelected();
            return true;
        case LVN_KEYDOWN:
            if (reinterpret_cast<const NMLVKEYDOWN*>(&header)->wVKey == 'C' &&
                GetKeyState(VK_CONTROL) < 0)
                CopySelected();
            return true;
    }
    return false;
}

void CFindDlg::GetItemText(NMLVDISPINFOW& info) {
    // The list can ask for a row that no longer exists just after the rows have been cleared or
    // cut down.
    if (!(info.item.mask & LVIF_TEXT) || info.item.iItem < 0 ||
        static_cast<size_t>(info.item.iItem) >= m_rows.size() || info.item.cchTextMax <= 0)
        return;
    const CFoundRow& row = m_rows[static_cast<size_t>(info.item.iItem)];
    CString text;
    switch (info.item.iSubItem) {
        case kName:
            text = CString(NameOf(row));
            break;
        case kFolder:
            text = CString("\\") + CString(FolderOf(row));
            break;
        case kVolume:
            text = m_volumes[row.volume].name;
            break;
        case kSize:
            if (row.hasSize && !row.isDirectory)
                text = CEntryText::FormatSizeText(row.size);
            break;
        case kDate:
            if (row.hasTime)
                text = DateText(row.modified);
            break;
    }
    m_text = ToUtf16(text.View());
    // lstrcpynW cuts the text to the buffer size that the list gives and always ends it with a
    // null.
    lstrcpynW(info.item.pszText, m_text.c_str(), info.item.cchTextMax);
}

// A second click on the same column turns the order round.
void CFindDlg::OnColumnClick(int column) {
    // A click on a new column starts in ascending order.
    m_bSortDown = column == m_nSortColumn ? !m_bSortDown : false;
    m_nSortColumn = column;
    Sort();
}

void CFindDlg::Sort() {
    const int column = m_nSortColumn;
    const std::vector<CFoundVolume>& volumes = m_volumes;
    auto compare = [column, &volumes](const CFoundRow& a, const CFoundRow& b) {
        switch (column) {
            case kName:
                return CompareNames(NameOf(a), NameOf(b));
            case kFolder:
                return CompareNames(FolderOf(a), FolderOf(b));
            case kVolume:
                return CompareNames(volumes[a.volume].name.View(), volumes[b.volume].name.View());
            case kSize: {
                // A row without a size sorts as 0 bytes; the default case sorts by date.
                const uint64_t x = a.hasSize ? a.size : 0, y = b.hasSize ? b.size : 0;
                return x < y ? -1 : x > y ? 1 : 0;
            }
            default:
                return a.modified < b.modified ? -1 : a.modified > b.modified ? 1 : 0;
        }
    };
    const bool down = m_bSortDown;
    // A stable sort keeps the earlier order among equal rows, so sorting by name and then by
    // volume keeps names in order within each volume. Descending order swaps the arguments rather
    // than negating the result, so equal rows keep their order in both directions.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const CFoundRow& a, const CFoundRow& b) {
        return down ? compare(b, a) < 0 : compare(a, b) < 0;
    });
    HWND list = GetDlgItem(IDC_FIND_RESULTS);
    // The selection is cleared because each index now holds a different row.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    InvalidateRect(list, nullptr, TRUE);
}

std::vector<size_t> CFindDlg::Selected() const {
    std::vector<size_t> rows;
    HWND list = GetDlgItem(IDC_FIND_RESULTS);
    // Starting from -1 finds the first selected item.
    for (int i = -1; (i = ListView_GetNextItem(list, i, LVNI_SELECTED)) >= 0;) {
        if (static_cast<size_t>(i) < m_rows.size())
            rows.push_back(static_cast<size_t>(i));
    }
    return rows;
}

CString CFindDlg::FullPath(const CFoundRow& row) const {
    const CFoundVolume& volume = m_volumes[row.volume];
    // The current drive path is used while the volume is mounted, otherwise the root as it was
    // catalogued.
    return (volume.nowRoot.IsEmpty() ? volume.root : volume.nowRoot) + CString(row.path);
}

void CFindDlg::OnOK() {
    // Enter opens the selected result when the list has focus, and searches otherwise.
    if (GetFocus() == GetDlgItem(IDC_FIND_RESULTS))
        OpenSelected();
    else
        Search();
}

// Explorer shows the folder with the entry selected. A volume put in a drive since the search is
// known here once the system has said so and the drives have been asked again.
void CFindDlg::OpenSelected() {
    const std::vector<size_t> selected = Selected();
    if (selected.empty())
        return;
    const CFoundRow& row = m_rows[selected.front()];
    const CFoundVolume& volume = m_volumes[row.volume];
    if (volume.nowRoot.IsEmpty()) {
        // The message asks for the volume to be inserted, naming it by label or by name and giving
        // "?" for an unknown serial.
        MessageBox(AfxFormatString(IDS_FIND_INSERT, CString(WithoutSlash(row.path)),
                                   volume.label.IsEmpty() ? volume.name : volume.label,
                                   volume.serial.IsEmpty() ? CString("?") : volume.serial),
                   nullptr, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const CString path(WithoutSlash(FullPath(row).View()));
    // Explorer's /select opens the folder with the entry selected. The path is quoted because it
    // may contain spaces.
    if (!m_services.LaunchProcess(CString("explorer.exe /select,\"") + path + "\""))
        MessageBox(AfxFormatString(IDS_FIND_CANNOT_OPEN, path), nullptr, MB_OK | MB_ICONWARNING);
}

// The menu of the result selected, at the pointer, or below the row for the keyboard's menu key.
void CFindDlg::OnContextMenu(HWND control, LPARAM at) {
    HWND list = GetDlgItem(IDC_FIND_RESULTS);
    const std::vector<size_t> selected = Selected();
    if (control != list || selected.empty())
        return;
    // The coordinates are signed, so they are cast to short to keep negative positions on monitors
    // left of or above the main one.
    POINT point = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    // -1 is the keyboard's menu key, and the menu then opens below the first selected row.
    if (at == -1) {
        RECT row = {};
        // LVM_GETITEMRECT reads from left which part of the row to measure.
        row.left = LVIR_LABEL;
        ::SendMessageW(list, LVM_GETITEMRECT, selected.front(), reinterpret_cast<LPARAM>(&row));
        point = {row.left, row.bottom};
        ClientToScreen(list, &point);
    }
    const std::vector<CString> items = Items(IDS_FIND_MENU);
    CMenu menu(CreatePopupMenu());
    // Both menu texts are needed; with fewer, no menu is shown.
    if (!menu.m_hMenu || items.size() < 2)
        return;
    // Explorer can only open a folder that is here; the catalogue has every folder's listing.
    if (!m_volumes[m_rows[selected.front()].volume].nowRoot.IsEmpty())
        menu.AppendMenu(MF_STRING, IDM_FIND_OPEN_FOLDER, items[0]);
    // Show is greyed while a listing is being written, so only one is written at a time.
    menu.AppendMenu(MF_STRING | (m_pShow ? MF_GRAYED : 0), IDM_FIND_SHOW_FOLDER, items[1]);
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu.m_hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0, m_hWnd, nullptr));
    // With TPM_RETURNCMD the choice is returned rather than posted as WM_COMMAND, so it is handled
    // right here.
    DestroyMenu(menu.m_hMenu);
    if (chosen == IDM_FIND_OPEN_FOLDER)
        OpenSelected();
    else if (chosen == IDM_FIND_SHOW_FOLDER)
        ShowFolder();
}

// The settings are taken when Show is chosen, as Display takes them when it starts.
void CFindDlg::ShowFolder() {
    const std::vector<size_t> selected = Selected();
    if (selected.empty() || m_pShow)
        return;
    const CFoundRow& row = m_rows[selected.front()];
    m_pShow =
        std::make_unique<CCatalogShow>(m_hWnd, kShownMessage, m_services, m_strCatalog,
                                       m_settings(), m_volumes[row.volume].name, CString(row.path));
}

void CFindDlg::OnShown() {
    if (!m_pShow || !m_pShow->Done())
        return;
    // m_pShow is emptied before Finish, so Show is available again even while Finish's message box
    // is open, and the task is destroyed when this method returns.
    const std::unique_ptr<CCatalogShow> show = std::move(m_pShow);
    show->Finish(*this);
}

void CFindDlg::CopySelected() {
    std::wstring text;
    for (size_t i : Selected()) {
        if (!text.empty())
            text += L"\r\n";
        text += ToUtf16(FullPath(m_rows[i]).View());
    }
    if (text.empty() || !OpenClipboard(m_hWnd))
        return;
    EmptyClipboard();
    // One extra character for the terminating null, counted in bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory) {
        memcpy(GlobalLock(memory), text.c_str(), bytes);
        GlobalUnlock(memory);
        // When SetClipboardData fails, the memory is still this window's and is freed; when it
        // succeeds, the clipboard owns it.
        if (!SetClipboardData(CF_UNICODETEXT, memory))
            GlobalFree(memory);
    }
    CloseClipboard();
}

// The search is stopped while the volumes are looked at: forgetting one writes to the file.
void CFindDlg::OnVolumes() {
    m_pWorker->Cancel();
    m_bSearching = false;
    CVolumesDlg dialog(m_strCatalog, m_services, m_settings, this);
    dialog.DoModal();
    // Volumes may have been forgotten, so the names are read again and the search is repeated.
    Refresh();
}

void CFindDlg::OnCancel() {
    // Closing destroys the window instead of ending a modal loop.
    DestroyWindow();
}

// The field and the list take the room the window gives; the choices keep their places, the
// buttons keep to the bottom right corner.
void CFindDlg::Layout() {
    RECT client;
    // Nothing is laid out before the window exists or while its client area has no width.
    if (!m_hWnd || !::GetClientRect(m_hWnd, &client) || client.right == 0)
        return;
    // These values are in dialog units and are converted to pixels for this window's font.
    RECT units = {7, 44, 8, 28};  // margin, top of the list, gap, room below the list
    MapDialogRect(m_hWnd, &units);
    const int margin = units.left, top = units.top, gap = units.right, below = units.bottom;
    auto place = [this](int id, int x, int y, int width, int height) {
        SetWindowPos(GetDlgItem(id), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    auto rect = [this](int id) {
        RECT r;
        GetWindowRect(GetDlgItem(id), &r);
        // Converts the control's screen rectangle into the dialog's client coordinates.
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    // The field takes the width left of the check box, which keeps to the right edge.
    const RECT pattern = rect(IDC_FIND_PATTERN), accents = rect(IDC_FIND_ACCENTS);
    const int accentsWidth = accents.right - accents.left;
    const int accentsLeft = client.right - margin - accentsWidth;
    place(IDC_FIND_ACCENTS, accentsLeft, accents.top, accentsWidth, accents.bottom - accents.top);
    // max keeps the field's width from going negative when the window is narrow.
    place(IDC_FIND_PATTERN, pattern.left, pattern.top,
          std::max(0, accentsLeft - gap - static_cast<int>(pattern.left)),
          pattern.bottom - pattern.top);
    const int listBottom = client.bottom - below;
    place(IDC_FIND_RESULTS, margin, top, client.right - 2 * margin, listBottom - top);
    const RECT close = rect(IDCANCEL), volumes = rect(IDC_FIND_VOLUMES);
    const int buttonWidth = close.right - close.left, buttonHeight = close.bottom - close.top;
    const int buttonTop = client.bottom - margin - buttonHeight;
    place(IDCANCEL, client.right - margin - buttonWidth, buttonTop, buttonWidth, buttonHeight);
    // The Volumes button sits left of Close, spaced by Close's width.
    const int volumesLeft = client.right - margin - buttonWidth - gap - buttonWidth;
    place(IDC_FIND_VOLUMES, volumesLeft, buttonTop, volumes.right - volumes.left, buttonHeight);
    const RECT status = rect(IDC_FIND_STATUS);
    // The status text is centred vertically on the buttons and ends a gap short of Volumes.
    place(IDC_FIND_STATUS, margin, buttonTop + (buttonHeight - (status.bottom - status.top)) / 2,
          std::max(0, volumesLeft - gap - margin), status.bottom - status.top);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Where the window was, when that is still on a screen.
void CFindDlg::RestorePlacement() {
    const CString stored = AfxGetApp()->GetProfileString(kSection, kPlacement, "");
    RECT r;
    // Four numbers are needed. A stored rectangle smaller than the minimum size, or on no monitor,
    // leaves the window where the template placed it, and so does an empty or unreadable value.
    if (sscanf(stored.View().data(), "%ld %ld %ld %ld", &r.left, &r.top, &r.right, &r.bottom) !=
            4 ||
        r.right - r.left < m_minimum.cx || r.bottom - r.top < m_minimum.cy ||
        !MonitorFromRect(&r, MONITOR_DEFAULTTONULL))
        return;
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    GetWindowPlacement(m_hWnd, &placement);
    // Setting the normal position restores the size and place that Windows would give the window
    // when it is shown normally.
    placement.rcNormalPosition = r;
    placement.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(m_hWnd, &placement);
}

void CFindDlg::SavePlacement() {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(m_hWnd, &placement))
        return;
    const RECT& r = placement.rcNormalPosition;
    char text[64];
    // Written in the same four-number form that RestorePlacement reads.
    snprintf(text, sizeof text, "%ld %ld %ld %ld", r.left, r.top, r.right, r.bottom);
    AfxGetApp()->WriteProfileString(kSection, kPlacement, text);
}

#include "RemoteListView.h"

#include <commctrl.h>

namespace {

// Memory in another process, for the list view messages that carry a pointer
// (the system passes it on as it is).
class CRemoteMemory {
public:
    CRemoteMemory(DWORD processId, size_t size)
    {
        m_process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                                FALSE, processId);
        if (m_process)
            m_address = static_cast<char*>(
                VirtualAllocEx(m_process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        BOOL wow64 = FALSE;
        if (m_process && IsWow64Process(m_process, &wow64))
            m_wow64 = wow64 != FALSE;
    }
    ~CRemoteMemory()
    {
        if (m_address)
            VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
        if (m_process)
            CloseHandle(m_process);
    }
    CRemoteMemory(const CRemoteMemory&) = delete;
    CRemoteMemory& operator=(const CRemoteMemory&) = delete;
    bool Usable() const { return m_address != nullptr; }
    bool Wow64() const { return m_wow64; }
    char* At(size_t offset) const { return m_address + offset; }
    bool Write(size_t offset, const void* data, size_t size) const
    {
        return WriteProcessMemory(m_process, m_address + offset, data, size, nullptr) != FALSE;
    }
    bool Read(size_t offset, void* data, size_t size) const
    {
        return ReadProcessMemory(m_process, m_address + offset, data, size, nullptr) != FALSE;
    }

private:
    HANDLE m_process = nullptr;
    char* m_address = nullptr;
    bool m_wow64 = false;
};

// The list view item as a 32-bit program lays it out.
struct ListItem32 {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    DWORD pszText;
    int cchTextMax;
    int iImage;
    DWORD lParam;
    int iIndent;
};

// Sends a list view message whose parameter is an item, laid out for the
// list's process, with a text buffer after it; the buffer's text after the call.
std::string SendItemMessage(HWND list, UINT message, WPARAM row, int subItem, UINT state, UINT stateMask)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    constexpr size_t kText = 4096;
    CRemoteMemory memory(processId, 256 + kText);
    if (!memory.Usable())
        return "<no memory in the window's process>";
    if (memory.Wow64()) {
        ListItem32 item = {};
        item.iSubItem = subItem;
        item.state = state;
        item.stateMask = stateMask;
        item.pszText = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(memory.At(256)));
        item.cchTextMax = static_cast<int>(kText);
        memory.Write(0, &item, sizeof(item));
    } else {
        LVITEMA item = {};
        item.iSubItem = subItem;
        item.state = state;
        item.stateMask = stateMask;
        item.pszText = memory.At(256);
        item.cchTextMax = static_cast<int>(kText);
        memory.Write(0, &item, sizeof(item));
    }
    const char zero = 0;
    memory.Write(256, &zero, 1);
    SendMessageA(list, message, row, reinterpret_cast<LPARAM>(memory.At(0)));
    std::string text(kText, '\0');
    memory.Read(256, &text[0], kText);
    return text.substr(0, text.find('\0'));
}

}  // namespace

namespace hostops {

// Each row of a report-style list view as its cells joined by tabs.
std::vector<std::string> ListRows(HWND list)
{
    std::vector<std::string> rows;
    const LRESULT count = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    const LRESULT columns = SendMessageA(reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0)),
                                         HDM_GETITEMCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row) {
        std::string line;
        for (LRESULT column = 0; column < columns; ++column)
            line += (column ? "\t" : "") +
                    SendItemMessage(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), static_cast<int>(column), 0, 0);
        // Empty cells at the end are not part of what a row says.
        while (!line.empty() && line.back() == '\t')
            line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

void SetRowSelected(HWND list, size_t row, bool alone)
{
    if (alone)
        SendItemMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), 0, 0, LVIS_SELECTED);
    SendItemMessage(list, LVM_SETITEMSTATE, row, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

}  // namespace hostops

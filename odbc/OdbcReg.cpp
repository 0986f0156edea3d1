#include "odbc/OdbcReg.h"

#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "odbc/DataSourceTable.h"

namespace {

// Request codes of SQLConfigDataSource: user data sources only.
constexpr WORD kOdbcAddDsn = 1;
constexpr WORD kOdbcRemoveDsn = 3;

typedef BOOL(WINAPI* ConfigDataSourceFn)(HWND, WORD, LPCSTR, LPCSTR);

// The installer library, loaded by full path from the system folder so that no
// copy in the current or program folder can stand in for it. Kept for the rest
// of the process once loaded; a failed load is tried again on the next call.
ConfigDataSourceFn InstallerFunction()
{
    static HMODULE installer = nullptr;
    static ConfigDataSourceFn function = nullptr;
    if (function)
        return function;
    if (!installer) {
        char folder[MAX_PATH] = {0};
        const UINT length = GetSystemDirectoryA(folder, sizeof(folder));
        if (length == 0 || length >= sizeof(folder))
            return nullptr;
        std::string path(folder, length);
        if (path.back() != '\\')
            path += '\\';
        path += "odbccp32.dll";
        // The library's own dependencies are searched from the system folder too.
        installer = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!installer)
            return nullptr;
    }
    function = reinterpret_cast<ConfigDataSourceFn>(
        reinterpret_cast<void*>(GetProcAddress(installer, "SQLConfigDataSource")));
    return function;
}

// Builds a zero-separated attribute list into a zero-filled buffer. Refuses
// (false, buffer untouched) when the list with its separators and the final
// zero would not fit, or when an attribute holds a zero byte of its own.
class CAttributeList {
public:
    CAttributeList(char* buffer, size_t size) : m_buffer(buffer), m_size(size) {}

    void Add(const char* key, const std::string& value)
    {
        m_parts.push_back(std::make_pair(key, &value));
    }

    bool Write() const
    {
        size_t needed = 1;   // the zero that ends the list
        for (const auto& part : m_parts) {
            if (part.second->find('\0') != std::string::npos)
                return false;
            needed += std::strlen(part.first) + part.second->size() + 1;
        }
        if (needed > m_size)
            return false;
        char* out = m_buffer;
        for (const auto& part : m_parts) {
            const size_t keyLength = std::strlen(part.first);
            std::memcpy(out, part.first, keyLength);
            out += keyLength;
            std::memcpy(out, part.second->data(), part.second->size());
            out += part.second->size();
            *out++ = '\0';
        }
        return true;
    }

private:
    char* m_buffer;
    size_t m_size;
    std::vector<std::pair<const char*, const std::string*>> m_parts;
};

bool ConfigDataSource(WORD request, const char* attributes)
{
    const ConfigDataSourceFn function = InstallerFunction();
    if (!function)
        return false;
    // No parent window: the driver shows no dialog.
    return function(nullptr, request, odbcnames::kAccessDriver, attributes) == TRUE;
}

}  // namespace

COdbcReg::COdbcReg()
{
    Reset();
}

COdbcReg::COdbcReg(std::string name)
{
    Reset();
    m_dsn = std::move(name);
}

COdbcReg::~COdbcReg() = default;

void COdbcReg::Reset()
{
    m_dsn.clear();
    m_description.clear();
    m_databasePath.clear();
    m_readOnly = false;
}

void COdbcReg::SetDSN(std::string name) { m_dsn = std::move(name); }
void COdbcReg::SetDescription(std::string text) { m_description = std::move(text); }
void COdbcReg::SetDatabasePath(std::string path) { m_databasePath = std::move(path); }
void COdbcReg::SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

bool COdbcReg::AddDSN()
{
    static const std::string kReadOnlyOn = "1";
    char attributes[kAddAttributesSize] = {0};
    CAttributeList list(attributes, sizeof(attributes));
    list.Add("DSN=", m_dsn);
    list.Add("DESCRIPTION=", m_description);
    list.Add("DBQ=", m_databasePath);
    if (m_readOnly)
        list.Add("READONLY=", kReadOnlyOn);
    if (!list.Write())
        return false;
    return ConfigDataSource(kOdbcAddDsn, attributes);
}

bool COdbcReg::RemoveDSN()
{
    char attributes[kRemoveAttributesSize] = {0};
    CAttributeList list(attributes, sizeof(attributes));
    list.Add("DSN=", m_dsn);
    if (!list.Write())
        return false;
    return ConfigDataSource(kOdbcRemoveDsn, attributes);
}

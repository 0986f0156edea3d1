#include "banksetup/RegistryWriter.h"

namespace {

// Owns one key opened for writing. Close reports its status because the
// writer's result includes the close.
class CWriteKey {
public:
    CWriteKey() = default;
    ~CWriteKey() { Close(); }
    CWriteKey(const CWriteKey&) = delete;
    CWriteKey& operator=(const CWriteKey&) = delete;

    LONG Create(HKEY root, const char* subKey)
    {
        HKEY key = nullptr;
        LONG status = RegCreateKeyExA(root, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        if (status == ERROR_SUCCESS)
            m_key = key;
        return status;
    }
    LONG Close()
    {
        if (!m_key)
            return ERROR_SUCCESS;
        LONG status = RegCloseKey(m_key);
        m_key = nullptr;
        return status;
    }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

}  // namespace

bool CRegistryWriter::WriteString(HKEY root, std::string subKey, std::string valueName, std::string text)
{
    CWriteKey key;
    if (key.Create(root, subKey.c_str()) != ERROR_SUCCESS)
        return false;
    LONG setStatus = RegSetValueExA(key.Get(), valueName.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(text.c_str()),
                                    static_cast<DWORD>(text.size() + 1));
    LONG closeStatus = key.Close();
    return setStatus == ERROR_SUCCESS && closeStatus == ERROR_SUCCESS;
}

#include "banksetup/RegistryWriter.h"

#include "classlib/Scoped.h"

bool CRegistryWriter::WriteString(HKEY root, std::string subKey, std::string valueName, std::string text)
{
    CScopedKey key;
    if (RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.Out(), nullptr) != ERROR_SUCCESS)
        return false;
    LONG setStatus = RegSetValueExA(key.Get(), valueName.c_str(), 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(text.c_str()),
                                    static_cast<DWORD>(text.size() + 1));
    // The result includes the close.
    const LONG closeStatus = key.Close();
    return setStatus == ERROR_SUCCESS && closeStatus == ERROR_SUCCESS;
}

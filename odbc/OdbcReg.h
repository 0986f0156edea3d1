#pragma once
// COdbcReg describes one ODBC user data source of the Microsoft Access driver
// and adds or removes it through the ODBC installer (SQLConfigDataSource).
// The installer library is loaded from the Windows system folder on first use;
// if it or its function cannot be loaded, the call counts as failed.
// The launcher's executable exports the constructors, the destructor and
// RemoveDSN.
#include <string>

#if defined(_WIN32)
#define ODBCREG_EXPORT __declspec(dllexport)
#else
#define ODBCREG_EXPORT
#endif

class COdbcReg {
public:
    // All strings empty, writable.
    ODBCREG_EXPORT COdbcReg();
    // Stores the data source name; the rest as above.
    ODBCREG_EXPORT explicit COdbcReg(std::string name);
    ODBCREG_EXPORT virtual ~COdbcReg();

    // Empties the three strings and clears the read-only flag.
    void Reset();
    void SetDSN(std::string name);
    void SetDescription(std::string text);
    void SetDatabasePath(std::string path);
    void SetReadOnly(bool readOnly);

    std::string GetDSN() const { return m_dsn; }
    std::string GetDescription() const { return m_description; }
    std::string GetDatabasePath() const { return m_databasePath; }
    bool IsReadOnly() const { return m_readOnly; }

    // Registers the described source as a user data source: "DSN=", then
    // "DESCRIPTION=", "DBQ=" and, when read-only, "READONLY=1", each ended by a
    // zero byte, the list ended by a further one. True when the installer
    // reported success. A list that would not fit its 772 bytes, or a string
    // holding a zero byte (it would split the list), is refused with false and
    // nothing is sent.
    bool AddDSN();
    // Removes the user data source of the stored name ("DSN=" + name, 512 bytes
    // at most, under the same rules). True when the installer reported success.
    ODBCREG_EXPORT bool RemoveDSN();

    // Buffer sizes of the two attribute lists, separators and final zero included.
    static constexpr unsigned kAddAttributesSize = 772;
    static constexpr unsigned kRemoveAttributesSize = 512;

private:
    std::string m_dsn;
    std::string m_description;
    std::string m_databasePath;
    bool m_readOnly = false;
};

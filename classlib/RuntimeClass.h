#pragma once
// Run-time class information for window classes: the class's name, its base,
// and, for classes that can be made dynamically, a factory.
#include <memory>

class CWnd;

struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;     // nullptr for the root
    CWnd* (*m_pfnCreateObject)();           // nullptr when not dynamically creatable

    // A new default-constructed object of the class, owned by the caller;
    // empty when the class cannot be made dynamically.
    std::unique_ptr<CWnd> CreateObject() const;
    // True when this class is base or a class derived from it.
    bool IsDerivedFrom(const CRuntimeClass* base) const;
};

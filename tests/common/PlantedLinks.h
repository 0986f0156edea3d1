#pragma once
// Real directory links for the tests: Unix symbolic links planted with
// "ln -s" through Wine, which shows them to a walk as directories carrying
// FILE_ATTRIBUTE_REPARSE_POINT.
#include <string>
#include <vector>

#include "common/TestSupport.h"   // ListTreeStoppingAtLinks

namespace testsupport {

// The Unix name Wine gives a Windows path; "" when it has none.
std::string UnixNameOf(const std::string& windowsPath);

// Runs a Unix program (absolute Unix path first) and waits; true when it
// exited with 0.
bool RunUnix(const std::vector<std::string>& argv);

// True when the path carries FILE_ATTRIBUTE_REPARSE_POINT.
bool IsLinkPath(const std::string& path);

// A link at `link` to the folder `target` ("ln -s"). The link itself, and
// never what it points to, is removed again on destruction ("rm").
class CPlantedLink {
public:
    CPlantedLink(const std::string& link, const std::string& target);
    ~CPlantedLink();
    CPlantedLink(const CPlantedLink&) = delete;
    CPlantedLink& operator=(const CPlantedLink&) = delete;
    bool Planted() const { return m_planted; }
private:
    std::string m_unixLink;
    bool m_planted = false;
};

}  // namespace testsupport

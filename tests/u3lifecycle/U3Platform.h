#pragma once
// What the U3 platform does with a package, as far as the launcher meets it:
// the package's folders installed onto a drive, the manifest's four actions
// read, their %U3_*% variables expanded and the programs started with the
// platform's variables. The package is the one make_package.py built and
// unpacked into the run's work folder.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace u3life {

// One action of the manifest: the program (with %U3_*% variables) and its arguments.
struct CManifestAction {
    std::string cmd;
    std::string args;
};
using CManifest = std::map<std::string, CManifestAction>;

// The four actions every package must name.
extern const char* const kActions[4];   // hostConfigure appStart appStop hostCleanUp

// Reads the manifest's actions. False with error set when the file cannot be
// read, is not a manifest, or names an action of kActions other than once.
bool ReadManifest(const std::string& path, CManifest& manifest, std::string& error);

// Replaces each %NAME% by its value; "%%" stays. False with error set for a
// name without a value or a '%' that is not closed (out is then untouched).
bool ExpandVariables(const std::string& text, const std::map<std::string, std::string>& values, std::string& out,
                     std::string& error);

// The unpacked package (Windows path), or "" when the run has none.
std::string UnpackedPackage();

// Copies every file and folder below from into to (made as needed). False at
// the first failure, which error names.
bool CopyTree(const std::string& from, const std::string& to, std::string& error);

// Five XML entities replaced by their characters.
std::string XmlText(const std::string& raw);

}  // namespace u3life

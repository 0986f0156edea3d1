#include "U3Platform.h"

#include <cstdlib>
#include <regex>

#include "common/TestSupport.h"

namespace u3life {

const char* const kActions[4] = {"hostConfigure", "appStart", "appStop", "hostCleanUp"};

std::string XmlText(const std::string& raw)
{
    static const std::pair<const char*, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    std::string text;
    for (size_t i = 0; i < raw.size();) {
        bool replaced = false;
        for (const auto& entity : entities) {
            const size_t length = std::char_traits<char>::length(entity.first);
            if (raw.compare(i, length, entity.first) == 0) {
                text += entity.second;
                i += length;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            text += raw[i++];
    }
    return text;
}

bool ReadManifest(const std::string& path, CManifest& manifest, std::string& error)
{
    std::string bytes;
    if (!testsupport::ReadFileBytes(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    // Comments may name actions too; they are not actions.
    bytes = std::regex_replace(bytes, std::regex("<!--[\\s\\S]*?-->"), "");
    const std::regex root("<u3manifest[\\s>][\\s\\S]*</u3manifest>");
    std::smatch rootMatch;
    if (!std::regex_search(bytes, rootMatch, root)) {
        error = "no u3manifest element in " + path;
        return false;
    }
    const std::string body = rootMatch.str();
    CManifest found;
    for (const char* action : kActions) {
        // <action cmd="...">args</action> or <action cmd="..."/>
        const std::regex element(std::string("<") + action + "\\s+cmd=\"([^\"]*)\"\\s*(?:/>|>([^<]*)</" + action + ">)");
        int count = 0;
        for (auto it = std::sregex_iterator(body.begin(), body.end(), element); it != std::sregex_iterator(); ++it) {
            ++count;
            std::string args = XmlText((*it)[2].str());
            args.erase(0, args.find_first_not_of(" \t\r\n"));
            args.erase(args.find_last_not_of(" \t\r\n") + 1);
            found[action] = {XmlText((*it)[1].str()), args};
        }
        if (count != 1) {
            error = std::string("the manifest names ") + action + " " + std::to_string(count) + " times";
            return false;
        }
    }
    manifest = found;
    return true;
}

bool ExpandVariables(const std::string& text, const std::map<std::string, std::string>& values, std::string& out,
                     std::string& error)
{
    std::string expanded;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            expanded += text[i++];
            continue;
        }
        const size_t close = text.find('%', i + 1);
        if (close == std::string::npos) {
            error = "an unclosed % in " + text;
            return false;
        }
        const std::string name = text.substr(i + 1, close - i - 1);
        if (name.empty()) {
            expanded += '%';
        } else {
            const auto value = values.find(name);
            if (value == values.end()) {
                error = "no value for %" + name + "% in " + text;
                return false;
            }
            expanded += value->second;
        }
        i = close + 1;
    }
    out = expanded;
    return true;
}

std::string UnpackedPackage()
{
    const char* work = std::getenv("ORB_TEST_WORK_UNIX");
    if (!work || !*work)
        return std::string();
    const std::string folder = testsupport::UnixToWinePath(std::string(work) + "/u3lifecycle/unpacked");
    return GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : folder;
}

bool CopyTree(const std::string& from, const std::string& to, std::string& error)
{
    if (!testsupport::MakeDirs(to)) {
        error = "cannot make " + to;
        return false;
    }
    for (const std::string& name : testsupport::ListTree(from)) {
        const std::string target = to + "\\" + name;
        if (!name.empty() && name.back() == '\\') {
            if (!testsupport::MakeDirs(target.substr(0, target.size() - 1))) {
                error = "cannot make " + target;
                return false;
            }
        } else if (!CopyFileA((from + "\\" + name).c_str(), target.c_str(), FALSE)) {
            error = "cannot copy " + name + " (" + std::to_string(GetLastError()) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace u3life

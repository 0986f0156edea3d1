#pragma once
// Paths the banking application saved in its settings follow the drive: a text
// value that begins with one of the last session's folders is moved to this
// session's folder. Which folders move where is the keeper's decision
// (DecideFolderMoves in SessionRules.h); this file does the string work and the
// walk over the key. Texts are UTF-16 as the registry holds them, so that
// characters outside the ANSI code page are never touched.
#include <windows.h>

#include <string>
#include <vector>

// One folder of the last session and where it lies now, both without a trailing
// separator ("E:" for a drive's root). from equal to to (without regard to
// case) is a folder that stays: a value under it is left alone even where a
// shorter folder (the drive's root) moves.
struct CFolderMove {
    std::wstring from;
    std::wstring to;
};

namespace savedpaths {

// The folder as a move names it: separators at its end dropped, "E:\" as "E:".
// Empty for anything that is not a full path (a drive's root or a share).
std::wstring NormalFolder(const std::wstring& folder);
// The drive root a full path begins with ("E:"), "" for a share or anything else.
std::wstring DriveRoot(const std::wstring& folder);
// Equal without regard to case, as the file system compares names.
bool SameName(const std::wstring& first, const std::wstring& second);

// Moves the folder the text begins with, in the spelling it is written in:
// plain ("E:\a"), with forward slashes ("E:/a") or with doubled backslashes
// ("E:\\a"), followed by a separator or the text's end. The longest folder that
// fits decides. True when the text changed; nothing else of it changes.
bool MoveLeadingFolder(std::wstring& text, const std::vector<CFolderMove>& moves);

// The same for a value's data as the wide functions give it: each string of a
// REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ up to its zero; what follows (the
// terminator, any bytes after it) is kept byte for byte. False (moved left
// empty) for other types, data of odd length, or data where nothing moves.
bool MoveFoldersInData(DWORD type, const std::vector<BYTE>& data, const std::vector<CFolderMove>& moves,
                       std::vector<BYTE>& moved);

// Walks the tree of the open key and rewrites every value whose data move, with
// its own type. Values named in skipInRoot (in the key itself only) are passed
// over. Returns how many values were rewritten; failed is set when a key or a
// value could not be read or written (the walk goes on past it).
long MoveFoldersInTree(HKEY key, const std::vector<CFolderMove>& moves, const std::vector<std::wstring>& skipInRoot,
                       bool& failed);

}  // namespace savedpaths

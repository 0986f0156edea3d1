#pragma once

// Static helpers for paths, single files and directory trees, compiled into
// both programs. orbwusb carries the full set; lokset (built with
// ZEL_LOKSET_VARIANT) carries an older, smaller set. Both executables export
// the class with every operation.
//
// Conventions: narrow strings in the ANSI code page, backslash as the
// separator the class inserts, nothing throws and nothing asks the user;
// failures come back as an empty string, false, -1 or a count.

#include <list>
#include <string>
#include <vector>

#if defined(_WIN32)
#define ZEL_FILEUTIL_EXPORT __declspec(dllexport)
#else
#define ZEL_FILEUTIL_EXPORT
#endif

class ZEL_FILEUTIL_EXPORT CFileAndPathUtilities {
public:
    // No state; defined out of line so that the executable exports them too.
    CFileAndPathUtilities();
    CFileAndPathUtilities(const CFileAndPathUtilities& other);
    CFileAndPathUtilities& operator=(const CFileAndPathUtilities& other);
    virtual ~CFileAndPathUtilities();

    // ---- Path strings ------------------------------------------------------
    // Splitting: drive ("C:" or empty), directory (up to and including the
    // last separator, '\' or '/'), file name (without extension) and
    // extension (from the last dot after the directory). Nothing is trimmed.
    static std::string GetDriveFromPath(std::string path);
    static std::string GetDirectoryFromPath(std::string path);
    static std::string GetPathFromPath(std::string path);      // drive + directory
    static std::string GetFileFromPath(std::string path);      // file name + extension
    static std::string GetFilenameFromPath(std::string path);
    static std::string GetExtensionFromPath(std::string path); // with its leading dot

#ifndef ZEL_LOKSET_VARIANT
    // Joins a folder and a relative part with exactly one backslash. The part
    // loses leading and trailing dots, slashes, blanks and tabs, so it never
    // climbs to a parent folder.
    static std::string Append2Path(std::string path, std::string part);
#endif

    // A folder for temporary files: the platform's (orbwusb only; ends with a
    // backslash), else the existing folder named by "temp", else by "tmp"
    // (returned as they stand), else empty.
    static std::string GetTmpFromEnv();

    // Label of the volume whose root ("E:\") is given; empty on failure and
    // for a volume without a label.
    static std::string GetVolumeLabel(std::string root);

    // True when the text up to and including the first backslash names a
    // removable drive. "E:" alone gives false.
    static bool IsPathOnRemovableDrive(std::string path);

    // ---- Single files ------------------------------------------------------
    // True if the path is not empty and exists (a directory counts).
    static bool FileExists(std::string path);
#ifndef ZEL_LOKSET_VARIANT
    static bool IsReadableFile(std::string path);
    // True if the file exists and its size is not 0.
    static bool IsNotEmptyFile(std::string path);
    // Size in bytes, or -1 if the file's status cannot be read.
    static long GetFileSize(std::string path);
    // Last modification time in seconds since 1970 (UTC), or -1.
    static long GetFileModTime(std::string path);
#endif
    // Copies source over target, replacing a read-only, hidden or system
    // target. 0 on success, -1 on failure (the target's attributes may then
    // already be reset).
    static int CopyFileA(std::string source, std::string target);
#ifndef ZEL_LOKSET_VARIANT
    // Appends the file's lines, without line breaks, to output. A file that
    // cannot be opened is reported through CZelException (error 11027);
    // the result is then false and output is untouched.
    static bool _GetFileAsString(std::string path, std::string& output);
#endif
    // Replaces output with the file's bytes, NUL bytes left out. 0 on
    // success, -1 if the file cannot be opened (output untouched).
    static int GetFileContentAsString(std::string path, std::string& output);
#ifndef ZEL_LOKSET_VARIANT
    // Replaces every occurrence, left to right, never searching inserted
    // text again. The file is replaced whole or not at all: false when it
    // cannot be read or the new content cannot be written and swapped in (it
    // is then unchanged). An empty search text replaces nothing.
    static bool ReplaceStringInFile(std::string path, std::string search, std::string replacement);
    // Writes the bytes to path. Without create only an existing non-empty
    // file is overwritten. True if the bytes were written.
    static bool SaveByteVector(std::string path, const std::vector<unsigned char>& bytes, bool create);
#endif

    // ---- Directories -------------------------------------------------------
    // Creates the directory and every missing parent (backslash separates
    // levels). True if created, or if it already existed as a directory at
    // the first attempt.
    static bool CreateDirectoryTree(const char* path);
#ifndef ZEL_LOKSET_VARIANT
    // True if path is a directory that can be entered. The current
    // directory is the same afterwards.
    static bool DirectoryExists(const std::string& path);
    // True if no file lies in folder (recursive: anywhere below it; empty
    // sub-directories then count as empty). A missing folder is empty; a
    // directory link counts as content and is not looked into; a folder that
    // cannot be listed to its end (beyond the path limit) is not empty.
    static bool DirectoryIsEmpty(const std::string& folder, bool recursive);
#endif
    // Names (without path) of the sub-directories matched by folder + "*",
    // in listing order; pass the folder with its trailing separator.
    static std::list<std::string> GetSubDirsFromPath(std::string folder);

    // Deletes every file in the tree below folder and the sub-directories;
    // with removeSelf the folder itself too. A directory link (junction or
    // symbolic link) is never walked into: the link itself is removed where
    // the platform lets a program remove it, else it stays (and so do the
    // folders holding it); a folder argument that is a link is treated alike. orbwusb returns the number of
    // attempted file deletions (failed ones included). An empty folder or a
    // bare root ("\", "C:", "C:\") is refused: nothing is deleted.
#ifdef ZEL_LOKSET_VARIANT
    static void RemoveDir(std::string folder, bool removeSelf);
    // Deletes what a wildcard path ("C:\Temp\*.tmp") selects, matching
    // sub-directories with their content. A bare root as base is refused.
    static void RemoveFiles(std::string wildcardPath);
#else
    [[nodiscard]] static unsigned int RemoveDir(std::string folder, bool removeSelf);
    static unsigned int RemoveFiles(std::string wildcardPath);
    // Deletes, in the whole tree, every file last written (UTC date) before
    // the day that lies `days` days before today. Directories stay; directory
    // links are neither walked into nor removed. Returns
    // the attempted deletions; empty folder and bare roots are refused.
    static unsigned int RemoveFromDirOlderThan(std::string folder, int days);
#endif

    // Copies the plain files that source + "*" selects into target (which
    // must end with a separator), each name prefixed with prefix.
    static void CopyDir(std::string source, std::string target, std::string prefix);
    // Copies a directory tree; the target is created even when the source is
    // empty or missing. Existing read-only target files are not replaced.
    // Directory links in the source are skipped (not followed, not
    // recreated); nothing is written through a link in the target.
    static void CopyDirRekursiv(std::string source, std::string target);

#ifndef ZEL_LOKSET_VARIANT
    // Moves the entries of source matching pattern into target (directories
    // whole), stopping at the first failure; removes what has become empty.
    // True if everything was moved: a directory link is not moved (a move
    // could take its target along) and makes the result false, as does a
    // folder that cannot be listed to its end.
    static bool MoveFiles(std::string source, std::string target, std::string pattern);
#endif

    // HBCI kernel data folders below a data folder (no trailing separator).
    // orbwusb: empties bpd and upd in the target, then copies bpd, upd, bpk.
    // lokset: copies bpd, upd, ptsec, bpk. An empty folder is refused.
    static void CopyHbciKernelData(std::string source, std::string target);
#ifndef ZEL_LOKSET_VARIANT
    // Empties bpd, upd, ptsec and bpk below the data folder; they stay.
    static void RemoveHbciKernelData(std::string folder);
#endif
};

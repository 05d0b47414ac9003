#pragma once
// The user-files folder "../ZEB/ZEB_User_Files" of the current directory
// and the names task programs give inside it. Every name is kept inside the
// folder: backslashes are separators, a leading separator is taken inside
// it, a drive or root name ("C:", "//server") is refused, and so is a name
// whose normal form or whose real path (links resolved) leaves the folder.
#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

namespace zeb {

boost::filesystem::path GetUserFilesDir();

struct UserPath {
  boost::filesystem::path path;  // the user-files folder joined with rel
  std::string rel;               // normal form inside the folder ("" for the folder)
  bool is_folder() const { return rel.empty(); }
};

// A null name gives the folder itself. False for a name that would leave
// the folder (nothing is reported: the callers do).
bool ResolveUserPath(const char* name, UserPath* out);
// new_name taken in the folder of an already resolved path.
bool ResolveSibling(const UserPath& of, const char* new_name, UserPath* out);

// ReportError(ZEB_ERR_FILE_OPERATION, "the Path or file not exist!").
void ReportNoSuchPath();

// Whether the path names an existing file or folder; a missing one is
// reported when report is set, a status that cannot be read always.
bool CheckPathExists(const boost::filesystem::path& path, bool report);
// As CheckPathExists, for an existing folder ("input Para is not a path").
bool CheckDirectoryPath(const boost::filesystem::path& path, bool report);

// Full paths of the non-folder entries of folder's tree whose file names
// match the wildcard (compiled once per process). A pattern that does not
// compile is reported (ZEB_ERR_FILE_EXCEPTION) and gives false; an entry
// that is a link out of the user-files folder is passed over.
bool ListMatchingFiles(const boost::filesystem::path& folder, const std::string& pattern,
                       std::vector<boost::filesystem::path>* out);

// A fresh name beside target for a temporary that will replace or become
// it: "." + its file name + ".tmp" + a unique suffix.
boost::filesystem::path TemporaryBeside(const boost::filesystem::path& target);

// Whether a file name is one that TemporaryBeside makes.
bool IsTemporaryName(const std::string& leaf);

// Removes the temporaries in folder (and, with recursive, in its subfolders)
// whose writer has ended: a task killed while it wrote a file leaves its
// temporary behind, which nothing else would ever remove. A temporary of a
// process that still runs is left alone. Failures are not reported.
void RemoveDeadTemporaries(const boost::filesystem::path& folder, bool recursive);

}  // namespace zeb

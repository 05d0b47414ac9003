/*
 * Lists, deletes, renames and copies files for task programs inside one user-files folder, and
 * supplies the path checks and temporary names that the VR file code also uses. A name passes
 * through Resolve, which normalises its text and then checks its real path, before an operation
 * touches the disk. GetFiles leaves its listing in process-wide state for GetFile to read by
 * index; one mutex guards that listing and the cache of compiled wildcards. Copies are written
 * under a temporary name and then published in one step, so a target does not appear half written.
 * Filesystem exceptions inside the operations become error reports.
 */
#include "basic/comm/user_files.h"

#include <unistd.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <boost/regex.hpp>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>

#include "basic/comm/export_guard.h"
#include "basic/core/report.h"
#include "basic/core/start_hooks.h"
#include "platform/core/process_identity.h"
#include "zeb/krvzebbasic.h"

namespace zeb {

namespace fs = boost::filesystem;

namespace {

constexpr char kUserFilesDir[] = "../ZEB/ZEB_User_Files";

// A temporary's name: "." + the target's file name + kTemporaryMark + the
// writer's process id + "." + a number of the writer's own.
constexpr char kTemporaryMark[] = ".tmp";

// The writer's process id of a temporary's name; 0 for any other name.
pid_t TemporaryWriter(const std::string& leaf) {
  // For ".a.txt.tmp123.4" the mark is at 6, the tail is "123.4" with its dot at 3, and the writer
  // is 123. The search runs from the end because the target's own name may contain the mark. A
  // mark below 2 would leave no target name after the leading dot.
  const std::size_t mark = leaf.rfind(kTemporaryMark);
  if (leaf.size() < 2 || leaf[0] != '.' || mark == std::string::npos || mark < 2) return 0;
  const std::string tail = leaf.substr(mark + sizeof kTemporaryMark - 1);
  const std::size_t dot = tail.find('.');
  if (dot == 0 || dot == std::string::npos || dot + 1 == tail.size()) return 0;
  long long pid = 0;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (i == dot) continue;
    if (std::isdigit(static_cast<unsigned char>(tail[i])) == 0) return 0;
    // Digits after the dot are checked but not added. The value stops growing once it has nine
    // digits, so a long run cannot overflow; it then fails the range test below and gives 0.
    if (i < dot && pid < 100000000) pid = pid * 10 + (tail[i] - '0');
  }
  return pid > 0 && pid < 100000000 ? static_cast<pid_t>(pid) : 0;
}

struct FileLists {
  // Held around each use of the two members below. It is not recursive, so code that holds it must
  // not call ListMatchingFiles, GetFiles or GetFile.
  std::mutex lock;
  std::vector<std::string> names;  // UserFileList
  // Keyed by the wildcard as the caller wrote it, not by its translation; entries are never
  // removed.
  std::map<std::string, boost::regex> patterns;  // WildcardPatternCache
};
FileLists& Lists() {
  static FileLists* l = new FileLists;  // outlives static destruction
  return *l;
}

void ReportException(const std::string& text) { ReportError(ZEB_ERR_FILE_EXCEPTION, text); }

// Backslashes are separators.
std::string Separators(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// A drive ("C:") or a root name ("//server") at the start of a name.
bool HasRootName(const std::string& name) {
  const std::string n = Separators(name);
  if (n.size() >= 2 && std::isalpha(static_cast<unsigned char>(n[0])) != 0 && n[1] == ':') return true;
  return n.rfind("//", 0) == 0;
}

// The normal form of a name inside the folder ("" for the folder itself),
// or false when it names a drive or root or climbs out of the folder.
bool InsideText(std::string name, std::string* rel) {
  if (HasRootName(name)) return false;
  name = Separators(name);
  std::vector<std::string> parts;
  std::size_t at = 0;
  // The bound includes name.size() so that the last part is handled too; at then becomes size + 1
  // and ends the loop. "a\..\b//c" gives "b/c": ".." removes "a" and the empty part is skipped.
  // "a/../../b" is refused, because the second ".." finds no part left to remove.
  while (at <= name.size()) {
    std::size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  rel->clear();
  for (const std::string& p : parts) {
    if (!rel->empty()) rel->push_back('/');
    *rel += p;
  }
  return true;
}

// Whether inner, with its links resolved, lies in the folder (or is it).
bool RealPathInside(const fs::path& inner) {
  boost::system::error_code ec;
  // weakly_canonical accepts a path whose last parts do not exist yet, which a rename or copy
  // target needs.
  const fs::path base = fs::weakly_canonical(GetUserFilesDir(), ec);
  if (ec) return false;
  const fs::path real = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  auto b = base.begin();
  auto r = real.begin();
  // Compared part by part, not as text: a sibling folder whose name merely begins with the base
  // folder's name would pass a text prefix test.
  for (; b != base.end(); ++b, ++r) {
    if (r == real.end() || *r != *b) return false;
  }
  return true;
}

// The text check comes first because it yields the normal form that is joined to the folder; the
// real-path check then catches links, which the text cannot show. The output is written only on
// success.
bool Resolve(const std::string& text, UserPath* out) {
  std::string rel;
  if (!InsideText(text, &rel)) return false;
  const fs::path path = rel.empty() ? GetUserFilesDir() : GetUserFilesDir() / rel;
  if (!RealPathInside(path)) return false;
  out->path = path;
  out->rel = rel;
  return true;
}

bool NotFound(int err) { return err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG || err == ELOOP; }

// Whether the name is taken, by anything (a link that leads nowhere too).
bool Taken(const fs::path& p) {
  // symlink_status looks at the link itself, so a dangling link counts as taken. A status that
  // cannot be read counts as free, and the copy that follows meets the error itself.
  boost::system::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_not_found && !ec;
}

// Copies source to target through a temporary beside it, published by a
// hard link that fails on an existing target: an existing target is left
// alone (false, no report), a failure leaves no temporary (thrown).
bool PublishCopy(const fs::path& source, const fs::path& target) {
  const fs::path temp = TemporaryBeside(target);
  // Set up before the copy starts, so a copy that fails halfway is removed as well. After a
  // successful link the file has two names, and removing the temporary one leaves the target
  // whole.
  struct Remove {
    const fs::path& p;
    ~Remove() {
      boost::system::error_code ec;
      fs::remove(p, ec);
    }
  } remove_temp{temp};
  fs::copy_file(source, temp);
  // The link tests for the target and creates it in one step, so a target that appears after the
  // caller's Taken check is still not overwritten.
  if (::link(temp.c_str(), target.c_str()) == 0) return true;
  const int err = errno;
  if (err == EEXIST) return false;
  throw fs::filesystem_error("link", temp, target, boost::system::error_code(err, boost::system::system_category()));
}

std::int32_t GetFiles(const char* folder, const char* filter, std::int32_t with_extension) {
  FileLists& l = Lists();
  std::lock_guard<std::mutex> g(l.lock);
  // Cleared before the folder is resolved, so a refused name leaves an empty listing rather than
  // the previous one.
  l.names.clear();
  UserPath dir;
  if (!ResolveUserPath(folder, &dir)) {
    ReportNoSuchPath();
    return 0;
  }
  try {
    for (fs::directory_iterator it(dir.path), end; it != end; ++it) {
      // status follows links, so a link to a regular file is listed; subfolders are neither listed
      // nor entered.
      if (!fs::is_regular_file(it->status())) continue;
      const std::string leaf = it->path().filename().string();
      // A file being written, or one a killed writer left, is no user file.
      if (IsTemporaryName(leaf)) continue;
      const std::size_t dot = leaf.rfind('.');
      const std::string ext = dot == std::string::npos ? std::string() : leaf.substr(dot);
      // The filter is compared exactly, case included, and carries its dot: ".txt" accepts
      // "a.b.txt" but not "a.TXT". A null filter accepts every extension.
      if (filter != nullptr && ext != filter) continue;
      // Only the last extension is cut: "a.b.txt" becomes "a.b".
      l.names.push_back(with_extension != 0 || dot == std::string::npos ? leaf : leaf.substr(0, dot));
    }
  } catch (const fs::filesystem_error& e) {
    ReportException(e.what());
  }
  // After an exception this still counts the names gathered before it, and GetFile can read them.
  return static_cast<std::int32_t>(l.names.size());
}

const char* GetFile(std::uint32_t index) {
  FileLists& l = Lists();
  std::lock_guard<std::mutex> g(l.lock);
  // The pointer refers to the stored string, so it lasts only until the next GetFiles clears the
  // listing.
  return index < l.names.size() ? l.names[index].c_str() : nullptr;
}

// The source of a delete, rename or copy: inside the folder, not the folder
// itself, existing.
bool Source(const char* name, UserPath* out) {
  if (!ResolveUserPath(name, out) || out->is_folder()) {
    ReportNoSuchPath();
    return false;
  }
  return CheckPathExists(out->path, true);
}

// Unlike Source, this does not ask for the target to exist; a new name is normally free.
bool Target(const UserPath& of, const char* new_name, UserPath* out) {
  if (!ResolveSibling(of, new_name, out) || out->is_folder()) {
    ReportNoSuchPath();
    return false;
  }
  return true;
}

void FileDelete(const char* name) {
  UserPath p;
  if (!Source(name, &p)) return;
  try {
    // A folder goes with everything in it.
    fs::remove_all(p.path);
  } catch (const fs::filesystem_error& e) {
    ReportException(e.what());
  }
}

void FileRename(const char* name, const char* new_name) {
  UserPath p, t;
  if (!Source(name, &p) || !Target(p, new_name, &t)) return;
  try {
    boost::system::error_code ec;
    // An existing target file is replaced here, whereas FileCopy leaves one alone.
    fs::rename(p.path, t.path, ec);
    // symlink_status keeps links out of the copying branch; a link or folder that would cross
    // volumes is reported as a failed rename instead.
    if (ec.value() == EXDEV && fs::is_regular_file(fs::symlink_status(p.path))) {
      // Across volumes: a whole copy beside the target replaces it, then
      // the source goes.
      const fs::path temp = TemporaryBeside(t.path);
      // The temporary is on the target's volume, so the second rename can replace the target in
      // one step. On failure it is removed and the exception passes to the outer handler, which
      // reports it; the source is deleted only after the target is in place.
      try {
        fs::copy_file(p.path, temp);
        fs::rename(temp, t.path);
      } catch (...) {
        boost::system::error_code ignored;
        fs::remove(temp, ignored);
        throw;
      }
      fs::remove(p.path);
    } else if (ec) {
      throw fs::filesystem_error("boost::filesystem::rename", p.path, t.path, ec);
    }
  } catch (const fs::filesystem_error& e) {
    ReportException(e.what());
  }
}

void FileCopy(const char* name, const char* new_name) {
  UserPath p, t;
  if (!Source(name, &p) || !Target(p, new_name, &t)) return;
  if (Taken(t.path)) return;
  try {
    PublishCopy(p.path, t.path);
  } catch (const fs::filesystem_error& e) {
    ReportException(e.what());
  }
}

void FilesCopy(const char* source, const char* destination, const char* pattern) {
  UserPath src, dst;
  if (!ResolveUserPath(source, &src) || !ResolveUserPath(destination, &dst)) {
    ReportNoSuchPath();
    return;
  }
  if (!CheckPathExists(src.path, true) || !CheckPathExists(dst.path, true) || !CheckDirectoryPath(src.path, true) ||
      !CheckDirectoryPath(dst.path, true)) {
    return;
  }
  std::vector<fs::path> files;
  // The list is complete before the first copy, so files copied into a subfolder of the source are
  // not picked up again.
  if (!ListMatchingFiles(src.path, pattern != nullptr ? pattern : "", &files)) return;
  try {
    for (const fs::path& f : files) {
      // Only the file name is kept, so the source's subfolders are flattened. Of "x/a.txt" and
      // "y/a.txt" the one listed first is copied, and the other finds its name taken.
      const fs::path target = dst.path / f.filename();
      if (Taken(target)) continue;
      PublishCopy(f, target);
    }
  } catch (const fs::filesystem_error& e) {
    ReportException(e.what());
  }
}

}  // namespace

fs::path GetUserFilesDir() { return fs::path(kUserFilesDir); }

bool ResolveUserPath(const char* name, UserPath* out) { return Resolve(name != nullptr ? name : "", out); }

bool ResolveSibling(const UserPath& of, const char* new_name, UserPath* out) {
  if (new_name == nullptr) return false;
  const std::size_t slash = of.rel.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : of.rel.substr(0, slash);
  // The new name's own drive or root name is refused; a leading separator
  // only joins the two parts.
  if (HasRootName(new_name)) return false;
  // With of.rel "a/b.txt", the new name "c.txt" gives "a/c.txt" and "../c.txt" gives "c.txt": the
  // new name may move to another folder, as long as it stays inside the user-files folder.
  return Resolve(folder + "/" + new_name, out);
}

void ReportNoSuchPath() { ReportError(ZEB_ERR_FILE_OPERATION, "the Path or file not exist!"); }

bool CheckPathExists(const fs::path& path, bool report) {
  boost::system::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // A missing path may show as a file type or as an error code, so both are tested before other
  // errors are reported.
  if (st.type() == fs::file_not_found || (ec && NotFound(ec.value()))) {
    if (report) ReportNoSuchPath();
    return false;
  }
  if (ec) {
    ReportException(fs::filesystem_error("boost::filesystem::status", path, ec).what());
    return false;
  }
  return true;
}

bool CheckDirectoryPath(const fs::path& path, bool report) {
  boost::system::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // A missing path passes this test and is then treated as not being a folder, so it gets the same
  // message as a plain file.
  if (ec && !NotFound(ec.value())) {
    ReportException(fs::filesystem_error("boost::filesystem::status", path, ec).what());
    return false;
  }
  if (st.type() != fs::directory_file) {
    if (report) ReportError(ZEB_ERR_FILE_OPERATION, "input Para is not a path");
    return false;
  }
  return true;
}

bool ListMatchingFiles(const fs::path& folder, const std::string& pattern, std::vector<fs::path>* out) {
  out->clear();
  boost::regex expression;
  {
    FileLists& l = Lists();
    std::lock_guard<std::mutex> g(l.lock);
    auto it = l.patterns.find(pattern);
    if (it == l.patterns.end()) {
      std::string text;
      // Dots are escaped before stars are expanded; the other order would escape the dot of each
      // ".*". "*.bas" becomes "*\.bas" and then ".*\.bas". Other characters keep their
      // regular-expression meaning.
      for (char c : pattern) text += c == '.' ? std::string("\\.") : std::string(1, c);
      std::string translated;
      for (char c : text) translated += c == '*' ? std::string(".*") : std::string(1, c);
      try {
        // A pattern that fails to compile is not cached, so it is compiled and reported again on
        // each call.
        it = l.patterns.emplace(pattern, boost::regex(translated, boost::regex::ECMAScript)).first;
      } catch (const boost::regex_error& e) {
        ReportException(e.what());
        return false;
      }
    }
    // Copied under the lock so that the tree walk below runs without it.
    expression = it->second;
  }
  boost::system::error_code ec;
  // A folder that is missing or is no folder gives an empty list and true; false is kept for a
  // pattern that does not compile.
  if (!fs::is_directory(folder, ec)) return true;
  // An error during the walk is reported, but the entries found so far stay in the list and the
  // answer is still true.
  try {
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
      if (fs::is_directory(it->status())) continue;
      if (!boost::regex_match(it->path().filename().string(), expression)) continue;
      if (fs::is_symlink(it->symlink_status()) && !RealPathInside(it->path())) continue;
      out->push_back(it->path());
    }
  } catch (const std::exception& e) {
    ReportException(e.what());
  }
  return true;
}

fs::path TemporaryBeside(const fs::path& target) {
  // The process id separates running processes and the counter separates calls within one,
  // atomically across threads. The first call for "sub/a.txt" in process 123 gives
  // "sub/.a.txt.tmp123.0". TemporaryWriter must be able to parse this form, so the two change
  // together.
  static std::atomic<unsigned> counter{0};
  return target.parent_path() / ("." + target.filename().string() + kTemporaryMark + std::to_string(::getpid()) +
                                 "." + std::to_string(counter++));
}

bool IsTemporaryName(const std::string& leaf) { return TemporaryWriter(leaf) > 0; }

namespace {

// At the runtime's start, whatever killed writers left in the whole folder.
void RemoveDeadTemporariesAtStart() { RemoveDeadTemporaries(GetUserFilesDir(), true); }
// The comma expression exists to register the hook during static initialisation; the constant's
// value carries no information.
const bool kTidiesAtStart = (AddRuntimeStartHook(&RemoveDeadTemporariesAtStart), true);

}  // namespace

void RemoveDeadTemporaries(const fs::path& folder, bool recursive) {
  boost::system::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  auto remove_if_dead = [](const fs::directory_entry& entry) {
    boost::system::error_code ignored;
    // The entry's own status is used, so a link that bears a temporary's name is left alone.
    if (!fs::is_regular_file(entry.symlink_status(ignored))) return;
    const pid_t writer = TemporaryWriter(entry.path().filename().string());
    if (writer > 0 && !platform::IsProcessAlive(writer)) fs::remove(entry.path(), ignored);
  };
  try {
    if (recursive) {
      // ec is tested before the iterator is used; the first error ends the walk and leaves the
      // remaining entries for a later run.
      for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) remove_if_dead(*it);
    } else {
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) remove_if_dead(*it);
    }
  } catch (const fs::filesystem_error&) {
    // A folder that cannot be read keeps what it holds.
  }
}

}  // namespace zeb

extern "C" {

// Call this before ZBAS_GetFile: the count it answers bounds the valid indexes, 0 to count - 1.
ZEB_EXPORT int32_t ZBAS_GetFiles(const char* folder, const char* filter, int32_t with_extension) {
  return zeb::GuardExport([&] { return zeb::GetFiles(folder, filter, with_extension); }, 0);
}

ZEB_EXPORT const char* ZBAS_GetFile(uint32_t index) {
  return zeb::GuardExport([&] { return zeb::GetFile(index); }, static_cast<const char*>(nullptr));
}

ZEB_EXPORT void ZBAS_FileDelete(const char* name) {
  zeb::GuardExport([&] { zeb::FileDelete(name); });
}

ZEB_EXPORT void ZBAS_FileReName(const char* name, const char* new_name) {
  zeb::GuardExport([&] { zeb::FileRename(name, new_name); });
}

ZEB_EXPORT void ZBAS_FileCopy(const char* name, const char* new_name) {
  zeb::GuardExport([&] { zeb::FileCopy(name, new_name); });
}

ZEB_EXPORT void ZBAS_FilesCopy(const char* source, const char* destination, const char* pattern) {
  zeb::GuardExport([&] { zeb::FilesCopy(source, destination, pattern); });
}

}  // extern "C"

// calvane::URL, the location value of the shell.
//
// File paths, the shell's own page locations ("Lumvik://Home\main.page") and
// web addresses all travel as URLs. A URL keeps the text it was made from and
// parses it on first use into a type, a scheme, a path and an ordered map of
// query parameters. Parsing never fails: text that matches nothing is a
// relative path, malformed query pieces are ignored. Nothing is escaped or
// decoded.
//
// Plain value with virtual operations (WebURL refines them); copies are
// independent. Readers are const and parse lazily, so a URL (and its copies)
// belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/string/bstring.h"

namespace calvane {

class URL {
 public:
  enum Type : std::int32_t {
    Empty = 0,        // no location
    Relative = 1,     // a relative path
    File = 2,         // "file://", or text that begins with a backslash or slash
    Http = 3,         // "http://"
    Https = 4,        // "https://"
    OtherScheme = 5,  // any other "://" (the shell's page locations)
  };

  // Parse modes: detect the type from the text; take the whole text; anything
  // else takes the text after the first "://".
  static constexpr std::int32_t kDetect = 0;
  static constexpr std::int32_t kWholeText = 1;

  // ToString flags.
  static constexpr int kNoPrefix = 1;
  static constexpr int kNoQuery = 2;

  using Parameters = std::map<BString, BString>;  // ordinal key order

  URL() = default;
  URL(const BString& text) : m_path(text) {}
  URL(const char16_t* text) : m_path(text) {}
  URL(const URL&) = default;
  URL& operator=(const URL&) = default;
  virtual ~URL() = default;

  // --- the virtual operations ---
  virtual BString GetPath() const;
  virtual void SetPath(const BString& path) { m_path = path; }
  // The text ToString puts between prefix and query.
  virtual BString GetBody() const;
  // Empty also clears path and parameters.
  virtual void SetType(std::int32_t type);
  virtual void Parse(const BString& text, std::int32_t mode);
  // Parses the stored text once, with the stored type as mode.
  void EnsureParsed() const;
  // True while not parsed and the stored text is not empty.
  bool NeedsParse() const { return !m_parsed && m_path.length() > 0; }

  // --- reading (each parses first) ---
  std::int32_t GetType() const;
  BString GetScheme() const;
  // The last segment of the path (query text removed); false when there is none.
  bool GetFileName(BString& out) const;
  BString GetParameter(const BString& key) const;
  bool HasParameter(const BString& key) const;
  void SetParameter(const BString& key, const BString& value);
  static bool ParametersEqual(const URL& a, const URL& b);
  // "" or "?k=v&k=v" in key order.
  BString BuildQuery() const;
  BString ToString(int flags = 0) const;

  // --- path edits ---
  // Appends `text` after one backslash (trailing separators of the path go first).
  void AppendPath(const BString& text);
  // Cuts the path at its last separator; answers whether the path was not empty.
  bool RemoveFileName();
  // Removes and returns the first segment: a directory name; the last segment
  // when it has no "." (the URL becomes Empty); "" when what is left is a
  // file name (then nothing changes).
  BString PopFrontSegment();

  // --- resolving and comparing ---
  // `relative` (type Relative) resolved against `absolute` (any other type):
  // the absolute URL without its file name, plus the relative path; the
  // relative parameters are added unless the absolute URL already has them.
  // Wrong kinds throw std::runtime_error.
  static URL MakeAbsolute(const URL& absolute, const URL& relative);
  URL MakeAbsolute(const URL& relative) const { return MakeAbsolute(*this, relative); }

  enum Relation : int {
    Unrelated = 0,
    SameLocation = 1,
    SameDirectory = 2,  // a different file in one directory, or sibling directories
    Below = 3,          // a lies below b
    Above = 4,          // a lies above b
  };
  static int GetRelation(URL a, URL b);

  // The running program's file as a device location. The program is
  // /proc/self/exe in device form when it lies under the device root;
  // otherwise the fallback device path (default "\Windows\Lumvik.exe").
  // Filled on first use and kept for the process; UI thread.
  static const URL& GetCurrentModuleUrl();
  // Sets the fallback; takes effect only before the first GetCurrentModuleUrl.
  static void SetFallbackModulePath(const BString& devicePath);

 protected:
  // Takes the query off `text` into the parameters and returns the rest.
  BString ParseQuery(const BString& text);

  // Lazily parsed state: mutable so that const readers may parse.
  mutable bool m_parsed = false;
  mutable Parameters m_parameters;
  mutable BString m_scheme;
  mutable std::int32_t m_type = Empty;
  // Before parsing, the whole text; after it, the path.
  mutable BString m_path;
};

}  // namespace calvane
